#pragma once
// The ways a picture comes into the program, for tests: a file inserted
// (or dropped: the same command), another program's picture pasted, a
// page's picture member, a package's thumbnail, the library's file tab and
// a figure's texture. Each takes a picture's bytes through one way and
// tells what came of it.
#include <cstdint>
#include <string>

#include "support/TempDir.h"

namespace pagetest {

enum class Door { kInsert, kDrop, kPaste, kPageMember, kThumbnail, kFileTab, kTexture };
inline constexpr Door kDoors[] = {Door::kInsert,    Door::kDrop,    Door::kPaste,  Door::kPageMember,
                                  Door::kThumbnail, Door::kFileTab, Door::kTexture};
const char* DoorName(Door door);

// A page of one picture whose member holds the bytes, written in `dir`,
// and a package whose thumbnail picture holds them. The members are stored
// as they stand (the bytes reach the reader whatever a packer would make
// of them), or deflated as a packer of every member deflates them.
std::string PageHolding(const testsupport::TempDir& dir, const std::string& bytes, bool store = true);
std::string PackageWithThumbnail(const testsupport::TempDir& dir, const std::string& bytes, bool store = true);

// A picture file (or page, or package) made for a way in, before it is
// taken through it: its making is not the way's cost.
struct DoorInput {
  Door door = Door::kInsert;
  std::string path;        // the picture file, the page or the package
  std::string clipboard;   // the bytes another program offers to paste, as `mime`
  std::string mime;
};
// Writes the bytes as `door` takes them, named with `extension`.
DoorInput PrepareDoor(Door door, const std::string& bytes, const char* extension, const char* mime,
                      const testsupport::TempDir& dir);

struct Outcome {
  bool read = false;
  int code = 0;               // the way's result code, where it has one
  std::int64_t admitted = 0;  // what the gate let through to decoding
  std::string pixels;         // what came in: its picture's bytes, row by row (a texture's RGBA)
  bool keptAsStored = false;  // a page's member not read, kept as its bytes stand
  std::string notice;         // what the page says once opened of what it kept as stored
  std::string text;           // a package's first thumbnail text
};
Outcome TakeThrough(const DoorInput& input);

}  // namespace pagetest
