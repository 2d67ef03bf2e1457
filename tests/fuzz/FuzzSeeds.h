#pragma once
// What the seed writers of fuzz_seeds share (FuzzSeeds.cpp: the page,
// object-record and picture targets; FuzzSeeds3D.cpp: the scene, figure,
// animation, view-list and scene-open targets; FuzzSeedsLibrary.cpp: the
// library's text files, and seeds from the sample library;
// FuzzSeedsPictures.cpp: pictures of every form).
#include <filesystem>
#include <functional>
#include <string>

namespace engine {
class QFile;
}

namespace fuzzseeds {

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// Writes one seed: the selector byte, then what `write` writes with the
// engine's writers (big-endian records through a QFile). False when the
// writer failed.
bool WriteRecordSeed(const std::string& path, int selector, const std::function<void(engine::QFile&)>& write);

// Each makes ROOT/<target>/ with its seeds; false when a writer failed.
bool WriteSceneSeeds(const std::string& root);
bool WriteFigureSeeds(const std::string& root);
bool WriteAnimationSeeds(const std::string& root);
bool WriteViewListSeeds(const std::string& root);
bool WriteSceneOpenSeeds(const std::string& root);
// A page file holding 3D figures of the small scenes (the page_file target).
bool WritePageFigureSeeds(const std::string& root);
bool WriteLibraryTextSeeds(const std::string& root);
// Honest pictures of every form the picture target reads, and pictures
// carrying parts the decoder is never given (FuzzSeedsPictures.cpp).
bool WriteHonestPictureSeeds(const std::string& root);
// Seeds from the sample library in `library` (the build's "Kordex_Lib"):
// its pages, scene packages, animation and hand files, proportion presets
// and text files as they stand, and members they hold (a page's stream; a
// scene's record with its layer-name block, and its view list). False when
// there is no such folder.
bool WriteSampleLibrarySeeds(const std::string& root, const std::string& library);

}  // namespace fuzzseeds
