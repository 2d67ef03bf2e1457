// PNG decoded by libpng from what the gate gives: fed in order as it reads
// (its progressive reader), each row straight into the program's picture,
// and fed no further once the last row of the last pass is made: whatever
// the data holds past its rows is never inflated. libpng is held to the
// size the gate judged. The form each kind of PNG reads in is the one it
// has always read in: palettes and greys of up to 8 bits without alpha keep
// their own (a palette's indices past its entries read as the first, a
// 1-bit one's second entry black), 16-bit samples are rounded to 8, and a
// grey of up to 8 bits made clear by its transparency reads as clear black.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pictures/detail/Decoders.h"

namespace platform::detail {
namespace {

// The most libpng is fed at a time.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// What libpng is fed, where its rows go, and why it stopped.
struct PngSource {
  const EncodedPicture& picture;
  Image& out;
  int lastPass = 0;
  int colour = 0, depth = 0, entries = 0;  // as the file stores them
  bool done = false;  // the last row of the last pass is made
  char why[160] = {};
};

PngSource& SourceOf(png_structp png) { return *static_cast<PngSource*>(png_get_progressive_ptr(png)); }

[[noreturn]] void Stop(png_structp png, png_const_charp message) {
  std::snprintf(SourceOf(png).why, sizeof SourceOf(png).why, "%s", message);
  png_longjmp(png, 1);
}
void Unsaid(png_structp, png_const_charp) {}

// The palette as it reads: its entries with their alphas, every index past
// them the first entry, but a 1-bit picture's second one, which reads as
// black (clear where the picture has alpha).
struct Palette {
  std::array<png_color, 256> colours{};
  std::array<png_byte, 256> alphas{};
  int entries = 0;  // the indices the depth holds
};
Palette PaletteOf(png_structp png, png_infop info, int depth) {
  Palette palette;
  palette.entries = 1 << depth;
  png_colorp colours = nullptr;
  int count = 0, transparent = 0;
  png_bytep alphas = nullptr;
  png_get_PLTE(png, info, &colours, &count);
  if (png_get_tRNS(png, info, &alphas, &transparent, nullptr) == 0) transparent = 0;
  for (int i = 0; i < palette.entries; ++i) {
    const int from = i < count ? i : depth == 1 ? -1 : 0;
    palette.colours[static_cast<std::size_t>(i)] = from < 0 ? png_color{} : colours[from];
    palette.alphas[static_cast<std::size_t>(i)] = from < 0 ? 0 : from < transparent ? alphas[from] : 255;
  }
  return palette;
}

// The transformations that make the rows of the form asked.
void Shape(png_structp png, png_infop info, const EncodedPicture& picture, Image& out) {
  const int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (out.Bpp() == 32) {
    if (colour == PNG_COLOR_TYPE_PALETTE) {
      const Palette palette = PaletteOf(png, info, depth);
      png_set_PLTE(png, info, palette.colours.data(), palette.entries);
      if (picture.alpha) png_set_tRNS(png, info, palette.alphas.data(), palette.entries, nullptr);
    }
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    return;
  }
  std::vector<Bgra> entries;
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    const Palette palette = PaletteOf(png, info, depth);
    for (int i = 0; i < palette.entries; ++i) {
      const png_color& c = palette.colours[static_cast<std::size_t>(i)];
      entries.push_back({c.blue, c.green, c.red, 0});
    }
  } else if (depth == 1) {
    png_set_invert_mono(png);
    entries = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  } else if (depth < 8) {
    for (int i = 0, n = 1 << depth; i < n; ++i) {
      const auto c = static_cast<std::uint8_t>(i * 255 / (n - 1));
      entries.push_back({c, c, c, 0});
    }
  }
  if (depth > 1 && depth < 8) png_set_packing(png);
  if (!entries.empty()) {
    entries.resize(out.Palette().size(), entries.front());
    out.SetPalette(entries);
  }
}

// The header read: the picture judged, its rows shaped into the form asked.
void HeaderRead(png_structp png, png_infop info) {
  PngSource& source = SourceOf(png);
  const EncodedPicture& picture = source.picture;
  if (static_cast<int>(png_get_image_width(png, info)) != picture.width ||
      static_cast<int>(png_get_image_height(png, info)) != picture.height)
    png_error(png, "it decodes to another size");
  source.colour = png_get_color_type(png, info);
  source.depth = png_get_bit_depth(png, info);
  png_colorp colours = nullptr;
  png_get_PLTE(png, info, &colours, &source.entries);
  Shape(png, info, picture, source.out);
  source.lastPass = png_set_interlace_handling(png) - 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) > static_cast<std::size_t>(source.out.Pitch()))
    png_error(png, "it decodes to another form");
}

// A row of a pass, straight into ours.
void RowRead(png_structp png, png_bytep row, png_uint_32 y, int pass) {
  PngSource& source = SourceOf(png);
  if (y >= static_cast<png_uint_32>(source.out.Height())) return;
  if (row != nullptr) png_progressive_combine_row(png, source.out.Row(static_cast<int>(y)), row);
  source.done = y + 1 == static_cast<png_uint_32>(source.out.Height()) && pass == source.lastPass;
}

// What the gate gives fed to libpng a piece at a time until the rows are
// made. No object with a destructor lives here: libpng's errors jump back
// into it.
bool Feed(png_structp png, png_infop info, const EncodedReader& read, PngSource& source, char* buffer) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, static_cast<png_uint_32>(source.picture.width),
                      static_cast<png_uint_32>(source.picture.height));
  png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
  png_set_benign_errors(png, 1);
  for (std::int64_t at = 0; !source.done;) {
    const std::string_view given = GivenAt(read, source.picture, at, buffer, kPiece);
    if (given.empty()) png_error(png, "its data ends before its rows");
    png_process_data(png, info, reinterpret_cast<png_bytep>(const_cast<char*>(given.data())), given.size());
    at += static_cast<std::int64_t>(given.size());
  }
  return true;
}

}  // namespace

Decoded DecodePng(const EncodedReader& read, const EncodedPicture& picture, bool trueColour, Image& out) {
  Decoded decoded;
  // Bytes where they lie are read into it, the rest fed where the gate holds them.
  std::vector<char> buffer;
  try {
    if (picture.ReadsSource()) buffer.resize(kPiece);
  } catch (const std::bad_alloc&) {
    decoded.noRoom = true;
    return decoded;
  }
  if (!MakeDecodedImage(picture, trueColour, out)) {
    decoded.noRoom = true;
    return decoded;
  }
  PngSource source{picture, out};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Stop, Unsaid);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    decoded.noRoom = true;
    return decoded;
  }
  png_set_progressive_read_fn(png, &source, HeaderRead, RowRead, nullptr);
  decoded.read = Feed(png, info, read, source, buffer.data());
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded.read) {
    decoded.damage = source.why;
    return decoded;
  }
  if (source.colour == PNG_COLOR_TYPE_PALETTE && out.Bpp() == 8) {
    // Indices past the palette are its first entry's.
    for (int y = 0; y < out.Height(); ++y)
      std::replace_if(out.Row(y), out.Row(y) + out.Width(), [&source](std::uint8_t i) { return i >= source.entries; }, 0);
  } else if (source.colour == PNG_COLOR_TYPE_GRAY && source.depth > 1 && source.depth <= 8 && picture.alpha &&
             out.Bpp() == 32) {
    // The grey made clear reads as clear black.
    for (int y = 0; y < out.Height(); ++y) {
      auto* pixel = reinterpret_cast<std::uint32_t*>(out.Row(y));
      std::replace_if(pixel, pixel + out.Width(), [](std::uint32_t p) { return (p >> 24) == 0; }, 0u);
    }
  }
  return decoded;
}

}  // namespace platform::detail
