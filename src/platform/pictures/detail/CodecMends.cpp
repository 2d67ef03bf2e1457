#include "platform/pictures/detail/CodecMends.h"

#include <QImage>

#include <algorithm>

namespace platform::detail {

void FillPalette(QImage& image) {
  // The form first: only a 1- or 8-bit picture has indices (the depth of
  // another may be 64, past any shift).
  const bool indexed = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
                       image.format() == QImage::Format_MonoLSB;
  if (!indexed) return;
  const qsizetype entries = image.depth() == 1 ? 2 : 256;
  // A picture without a palette reads as a grey ramp either way.
  if (image.colorCount() == 0 || image.colorCount() >= entries) return;
  QList<QRgb> palette = image.colorTable();
  palette.resize(entries, palette.front());
  image.setColorTable(palette);
}

void WidenNarrowChannels(const std::array<int, 4>& bits, Image& out) {
  if (out.Bpp() != 32 || std::all_of(bits.begin(), bits.end(), [](int b) { return b <= 0 || b >= 8; })) return;
  // For each channel, its byte as the codec left it (the value shifted up)
  // to the value with its bits repeated; our bytes are B, G, R, A.
  std::array<std::array<std::uint8_t, 256>, 4> widened{};
  const int byteOf[4] = {2, 1, 0, 3};
  for (int c = 0; c < 4; ++c) {
    const int n = bits[static_cast<std::size_t>(c)];
    auto& table = widened[static_cast<std::size_t>(byteOf[c])];
    for (int v = 0; v < 256; ++v) {
      if (n <= 0 || n >= 8) {
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
        continue;
      }
      const int value = v >> (8 - n);
      int repeated = 0;
      for (int shift = 8 - n; shift > -n; shift -= n) repeated |= shift >= 0 ? value << shift : value >> -shift;
      table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(repeated);
    }
  }
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* row = out.Row(y);
    for (int x = 0; x < 4 * out.Width(); ++x) row[x] = widened[static_cast<std::size_t>(x % 4)][row[x]];
  }
}

}  // namespace platform::detail
