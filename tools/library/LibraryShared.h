#pragma once
// What the sample library's makers share: failures reported the same way,
// the thumbnail's side, a scene made of one group, and folders.
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"

namespace samplelibrary {

constexpr int kThumbnailSide = 70;

// Whether the engine holds a failure.
bool Failed();
// Tells what went wrong with `path`, clears the engine's failure, and
// answers false.
bool Report(const std::filesystem::path& path, const char* what);
// A shape of `width` x `height` showing a scene that holds only `group`,
// after `prepare` (when given) has had its say; null on failure.
std::unique_ptr<facade::KxLibR> ShapeOf(std::unique_ptr<engine::MGroupObj> group, int width, int height,
                                        const std::function<bool(engine::MDocObj&, engine::MGroupObj&)>& prepare = {});
// Makes the folder and those above it; false (reported) when it cannot.
bool MakeFolder(const std::filesystem::path& folder);

}  // namespace samplelibrary
