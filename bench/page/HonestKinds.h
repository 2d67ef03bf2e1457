#pragma once
// The honest pictures whose reading the benchmark holds to what the gate
// admits: each form the codec decodes a picture into (32-bit straight into
// ours, 16-bit, palettes with and without transparency, grey, subsampled
// and full-colour JPEG baseline or progressive, a GIF's screen beside its
// frame, BMP rows and runs), shared by page_picture_gate_bench and the
// process it measures in (page_picture_decode_peak).
#include <string>
#include <vector>

#include "support/HonestPictures.h"

namespace gatebench {

struct HonestKind {
  const char* name;
  const char* extension;
  bool (*write)(const std::string& path, int width, int height);
};

inline const std::vector<HonestKind>& HonestKinds() {
  using namespace testsupport;
  static const std::vector<HonestKind> kinds = {
      {"PNG RGB", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {2, 8}); }},
      {"PNG RGBA", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {6, 8}); }},
      {"PNG RGBA 16-bit", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {6, 16}); }},
      {"PNG grey 16-bit", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {0, 16}); }},
      {"PNG grey", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {0, 8}); }},
      {"PNG palette", "png", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {3, 8}); }},
      {"PNG palette tRNS", "png",
       [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {3, 8, true}); }},
      {"PNG RGB interlaced", "png",
       [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, {2, 8, false, true}); }},
      {"JPEG 4:2:0", "jpg", [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {}); }},
      {"JPEG 4:4:4", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {false, false, false, 1}); }},
      {"JPEG grey", "jpg", [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {true}); }},
      {"progressive JPEG 4:2:0", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {false, true}); }},
      {"progressive JPEG 4:4:4", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {false, true, false, 1}); }},
      {"progressive grey JPEG", "jpg",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, {true, true}); }},
      {"GIF", "gif", [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, {}); }},
      {"GIF animation", "gif",
       [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, {false, true, true}); }},
      {"BMP 24-bit", "bmp", [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {24}); }},
      {"BMP 8-bit", "bmp", [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {8}); }},
      {"BMP 32-bit alpha", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {32, false, false, 124}); }},
      {"BMP run lengths", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {8, true}); }},
      {"BMP top-down", "bmp",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, {24, false, true}); }},
  };
  return kinds;
}

// The ways in that read a picture as large as a page holds: insert (and
// drop), paste, a page's picture member.
inline const char* const kLargeDoors[3] = {"insert", "paste", "member"};

}  // namespace gatebench
