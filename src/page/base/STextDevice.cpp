/*
 * Measures and draws text on a platform drawing context, and converts between UTF-8 and code
 * points. The device takes code points and hands the context UTF-8. The constructor records the
 * context's font, character extra and colour, and the destructor puts them back. TextOut subtracts
 * the cut so that whole-picture coordinates land on the part the context holds.
 */
#include "page/base/STextDevice.h"

#include <algorithm>
#include <climits>

namespace page {

DcTextDevice::DcTextDevice(platform::Dc& dc, platform::POINT cut)
    : dc_(dc),
      cut_(cut),
      savedFont_(dc.SelectFont(platform::Font{})),
      savedExtra_(dc.GetTextCharacterExtra()),
      savedColour_(dc.SetTextColor(0)) {
  // The selections in the initializer list only read the previous font and colour. Putting them
  // back here leaves the context unchanged until a caller selects its own.
  dc_.SelectFont(savedFont_);
  dc_.SetTextColor(savedColour_);
}

DcTextDevice::~DcTextDevice() {
  dc_.SelectFont(savedFont_);
  dc_.SetTextCharacterExtra(savedExtra_);
  dc_.SetTextColor(savedColour_);
}

void DcTextDevice::SelectFont(const STextFont& font) {
  platform::Font f;
  f.face = font.face;
  f.pointSize10 = font.pointSize10;
  f.bold = font.bold;
  f.italic = font.italic;
  f.underline = font.underline;
  f.strikeOut = font.strikeOut;
  f.escapement = font.escapement;
  dc_.SelectFont(f);
}

void DcTextDevice::SetCharacterExtra(int extra) { dc_.SetTextCharacterExtra(extra); }

void DcTextDevice::SetTextColor(platform::COLORREF colour) { dc_.SetTextColor(colour); }

platform::SIZE DcTextDevice::GetTextExtent(std::u32string_view text) {
  return dc_.GetTextExtent(Utf32ToUtf8(text));
}

int DcTextDevice::GetAveCharWidth() { return dc_.GetTextMetrics().aveCharWidth; }

void DcTextDevice::TextOut(int x, int y, std::u32string_view text) {
  // Positions of a damaged page may lie anywhere: the move stays in range.
  const auto moved = [](int v, int by) {
    // Widening to long long before subtracting avoids int overflow. For example, x = INT_MIN + 5
    // with a cut of 10 clamps to INT_MIN instead of wrapping.
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(v) - by, INT_MIN, INT_MAX));
  };
  dc_.TextOut(moved(x, cut_.x), moved(y, cut_.y), Utf32ToUtf8(text));
}

const void* DcTextDevice::MeasuringKind() const {
  // The address of this one static is the same for every DcTextDevice and differs from any other
  // object's address, so it serves as a shared kind.
  static constexpr char kDrawingContexts = 0;
  return &kDrawingContexts;
}

std::u32string Utf8ToUtf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Lead byte 0xxxxxxx gives 1 byte, 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives 4. A
    // continuation byte or 0xF8 and above gives 0, which fails below.
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto t = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      ok = (t >> 6) == 0x2;
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past the range are not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= kLeast[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    out.push_back(ok ? c : U'\uFFFD');
    // A failed sequence advances one byte only, so each bad byte becomes one U+FFFD and decoding
    // resynchronises. For example, E2 28 ... gives U+FFFD and then "(".
    i += ok ? static_cast<std::size_t>(length) : 1;
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Values that are not code points are written as U+FFFD (three bytes). Valid ones follow the
    // usual forms, such as U+00E9 becoming C3 A9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace page
