#pragma once
// The lying pictures of the gate's benchmark and the ways a picture comes
// into the program, shared by page_picture_gate_bench (in process) and
// page_picture_door_once (one way in as a process of its own, for
// /usr/bin/time -v).
#include <functional>
#include <string>
#include <vector>

namespace gatebench {

struct Lying {
  const char* name;
  std::function<std::string()> make;
  const char* extension;
  const char* mime;  // another program's clipboard type for it
};
// The lying pictures, sizes as found in the wild; small pictures carrying
// large texts, comments and applications' blocks (which the decoder is
// never given); and last an honest optimised GIF animation.
const std::vector<Lying>& LyingPictures();

// The ways in, by index: insert (a drop, from outside or from the library,
// reads through the same command), paste (the command: read, written to a
// file of the program's own, inserted from it), a page's picture member, a
// package's thumbnail, the library's file tab, a texture.
extern const char* const kDoors[6];

// A page of one picture whose member holds the bytes, written in `folder`.
std::string PageHolding(const std::string& folder, const std::string& bytes);
// A package whose thumbnail picture holds the bytes, written in `folder`.
std::string PackageWithThumbnail(const std::string& folder, const std::string& bytes);

// Takes what `path` holds through the way in: the picture file (insert,
// paste, file tab, texture), the page (page member) or the package
// (thumbnail); true when taken.
bool TakeThrough(int door, const std::string& path, const std::string& mime);

// A folder of the picture benchmarks' own under the temporary folder,
// removed at the end; the median of measures.
const std::string& BenchFolder();
double Median(std::vector<double> values);

// The bytes written as the way in takes them (a picture file named
// `name`.`extension`, a page holding them, a package's thumbnail) in a
// folder of `name` under `folder`: a take through that way.
std::function<bool()> PreparedDoor(const std::string& folder, int door, const std::string& bytes,
                                   const std::string& name, const char* extension, const char* mime);

}  // namespace gatebench
