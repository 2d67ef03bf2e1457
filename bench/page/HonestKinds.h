#pragma once
// The honest pictures whose reading the benchmark holds to what the gate
// admits: each form the codec decodes a picture into (32-bit straight into
// ours, 16-bit, palettes with and without transparency, grey, subsampled
// and full-colour JPEG baseline or progressive, a GIF's screen beside its
// frame (an animation's first frame small: refused once the screen is past
// the free canvas), its first frame to be restored once shown (by a control
// block of 4 bytes, or of 1), BMP rows and
// runs, skipping pixels or not), shared by page_picture_gate_bench and the
// process it measures in (page_picture_decode_peak).
#include <string>
#include <vector>

#include "support/HonestPictures.h"

namespace gatebench {

struct HonestKind {
  const char* name;
  const char* extension;
  bool (*write)(const std::string& path, int width, int height);
  // The side of the largest square picture of the kind a page takes:
  // kMaxImageBytes as 32-bit pixels, or for GIF and BMP less than the
  // 16384 x 16384 their decoders read.
  int largestSide;
};

inline const std::vector<HonestKind>& HonestKinds() {
  using namespace testsupport;
  static const std::vector<HonestKind> kinds = {
      {"PNG RGB", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {2, 8}); }, 23170},
      {"PNG RGBA", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {6, 8}); }, 23170},
      {"PNG RGBA 16-bit", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {6, 16}); }, 23170},
      {"PNG grey 16-bit", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {0, 16}); }, 23170},
      {"PNG grey", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {0, 8}); }, 23170},
      {"PNG palette", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {3, 8}); }, 23170},
      {"PNG palette tRNS", "png",
       [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {3, 8, true}); }, 23170},
      {"PNG RGB interlaced", "png",
       [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {2, 8, false, true}); }, 23170},
      {"JPEG 4:2:0", "jpg", [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {}); }, 23170},
      {"JPEG 4:4:4", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {false, false, false, 1}); }, 23170},
      {"JPEG grey", "jpg", [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {true}); }, 23170},
      {"progressive JPEG 4:2:0", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {false, true}); }, 23170},
      {"progressive JPEG 4:4:4", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {false, true, false, 1}); }, 23170},
      {"progressive grey JPEG", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {true, true}); }, 23170},
      {"GIF", "gif", [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, {}); }, 16383},
      {"GIF animation", "gif",
       [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, {false, true, true}); }, 16383},
      {"GIF restoring its frame's place", "gif",
       [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, {false, false, false, true}); }, 16383},
      {"GIF restoring its frame's place by a 1-byte control block", "gif",
       [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, {false, false, false, true, 1}); },
       16383},
      {"BMP 24-bit", "bmp", [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {24}); }, 16383},
      {"BMP 8-bit", "bmp", [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {8}); }, 16383},
      {"BMP 32-bit alpha", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {32, false, false, 124}); }, 16383},
      {"BMP run lengths", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {8, true}); }, 16383},
      {"BMP run lengths skipping pixels", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {8, true, false, 40, true}); }, 16383},
      {"BMP top-down", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {24, false, true}); }, 16383},
  };
  return kinds;
}

// The ways in that read a picture as large as a page holds: insert (and
// drop), paste, a page's picture member.
inline const char* const kLargeDoors[3] = {"insert", "paste", "member"};

}  // namespace gatebench
