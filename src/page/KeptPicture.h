#pragma once
// A small shape's picture kept from its last drawing with all that made it:
// a redraw of a page of many small shapes copies their pictures instead of
// stroking each outline again.
#include <cstddef>

#include "platform/Image.h"

namespace page {

// Everything a plain rectangle's or oval's shrunk picture is made of: the
// shape kind, its size record, the work picture's part, and the values its
// outline is drawn with.
struct SKeptPictureKey {
  int kind = 0;
  double width = 0, height = 0, angle = 0, margin = 0, scale = 0;
  int cutX = 0, cutY = 0, workWidth = 0, workHeight = 0, factor = 0;
  bool isPart = false, vectorOnly = false;
  unsigned lineColor = 0, fillColor = 0;
  int lineColorMode = 0, fillColorMode = 0, lineWidth = 0, lineStyle = 0, pathFlags = 0, arrow = 0;
  bool operator==(const SKeptPictureKey&) const = default;
};

class SKeptPicture {
 public:
  // Pictures no larger than this many pixels are kept.
  static constexpr int kLargestPixels = 64 * 64;
  // Nor more than this many bytes of them in all.
  static constexpr std::size_t kAllBytes = std::size_t{64} << 20;

  SKeptPicture() = default;
  SKeptPicture(const SKeptPicture&) = delete;
  SKeptPicture& operator=(const SKeptPicture&) = delete;
  ~SKeptPicture() { Forget(); }

  // The picture kept for the key, or null.
  const platform::Image* Find(const SKeptPictureKey& key) const;
  // Keeps a copy of the picture for the key, in place of what was kept,
  // when it is small and the kept pictures' room holds it.
  void Keep(const SKeptPictureKey& key, const platform::Image& picture);
  void Forget();

 private:
  SKeptPictureKey key_;
  platform::Image picture_;
};

}  // namespace page
