// JPEG decoded by libjpeg from what the gate gives, each row straight into
// the program's picture: colour as 32 bits, grey in its own 8 bits (or as
// 32 where asked), CMYK (read as Adobe writes it, its inks inverted)
// turned to colour a row at a time. libjpeg is held to the size and the
// scans the gate judged: a scan past them ends the read.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/pictures/detail/Decoders.h"

namespace platform::detail {
namespace {

// libjpeg's state with what it reads from and a way back on its errors.
struct JpegRead {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf back;
  char why[JMSG_LENGTH_MAX] = {};
  const EncodedReader* read = nullptr;
  const EncodedPicture* picture = nullptr;
  std::int64_t at = 0;
  std::vector<char> buffer;  // what is read where it lies
};

JpegRead& Of(j_common_ptr cinfo) { return *reinterpret_cast<JpegRead*>(cinfo->client_data); }

[[noreturn]] void Stop(j_common_ptr cinfo) {
  (*cinfo->err->format_message)(cinfo, Of(cinfo).why);
  std::longjmp(Of(cinfo).back, 1);
}
void Unsaid(j_common_ptr, int) {}

// The given bytes where they lie (the gate's own and its copy), or read
// into the buffer; at their end, an end of image, as libjpeg's own sources
// give.
boolean Fill(j_decompress_ptr cinfo) {
  JpegRead& state = Of(reinterpret_cast<j_common_ptr>(cinfo));
  std::string_view given = GivenAt(*state.read, *state.picture, state.at, state.buffer.data(), std::size_t{64} << 10);
  if (given.empty()) {
    static const char kEnd[] = "\xFF\xD9";
    given = {kEnd, 2};
  }
  state.at += static_cast<std::int64_t>(given.size());
  cinfo->src->next_input_byte = reinterpret_cast<const JOCTET*>(given.data());
  cinfo->src->bytes_in_buffer = given.size();
  return TRUE;
}
void Skip(j_decompress_ptr cinfo, long n) {
  while (n > static_cast<long>(cinfo->src->bytes_in_buffer)) {
    n -= static_cast<long>(cinfo->src->bytes_in_buffer);
    Fill(cinfo);
  }
  if (n <= 0) return;
  cinfo->src->next_input_byte += n;
  cinfo->src->bytes_in_buffer -= static_cast<std::size_t>(n);
}
void Nothing(j_decompress_ptr) {}

// A scan past those the gate counted ends the read.
void CountScans(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > Of(cinfo).picture->scans) {
    std::snprintf(Of(cinfo).why, sizeof Of(cinfo).why, "it has more scans than were read");
    std::longjmp(Of(cinfo).back, 1);
  }
}

// A CMYK row (inks stored inverted, as Adobe writes them) as colour.
void CmykToColour(const JSAMPLE* in, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += 4, out += 4) {
    const int k = in[3];
    out[0] = static_cast<std::uint8_t>(k * in[2] / 255);
    out[1] = static_cast<std::uint8_t>(k * in[1] / 255);
    out[2] = static_cast<std::uint8_t>(k * in[0] / 255);
    out[3] = 255;
  }
}

// Decodes into `out`. No object with a destructor lives here: libjpeg's
// errors jump back into it.
bool Decode(JpegRead& state, Image& out) {
  j_decompress_ptr cinfo = &state.cinfo;
  if (setjmp(state.back)) return false;
  jpeg_read_header(cinfo, TRUE);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  const bool sized = static_cast<int>(cinfo->image_width) == state.picture->width &&
                     static_cast<int>(cinfo->image_height) == state.picture->height;
  if (!sized || (cmyk && out.Bpp() != 32)) {
    std::snprintf(state.why, sizeof state.why, "it decodes to another %s", sized ? "form" : "size");
    return false;
  }
  cinfo->out_color_space = cmyk ? JCS_CMYK : out.Bpp() == 32 ? JCS_EXT_BGRX : JCS_GRAYSCALE;
  // A CMYK row is turned to colour from a row of libjpeg's own.
  JSAMPLE* cmykRow = cmyk ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                        cinfo->image_width * 4, 1)[0]
                          : nullptr;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    const auto y = static_cast<int>(cinfo->output_scanline);
    JSAMPROW row = cmyk ? cmykRow : out.Row(y);
    jpeg_read_scanlines(cinfo, &row, 1);
    if (cmyk) CmykToColour(cmykRow, out.Row(y), out.Width());
  }
  return true;
}

}  // namespace

Decoded DecodeJpeg(const EncodedReader& read, const EncodedPicture& picture, bool trueColour, Image& out) {
  Decoded decoded;
  if (!MakeDecodedImage(picture, trueColour, out)) {
    decoded.noRoom = true;
    return decoded;
  }
  JpegRead state;
  state.read = &read;
  state.picture = &picture;
  try {
    if (picture.ReadsSource()) state.buffer.resize(std::size_t{64} << 10);
  } catch (const std::bad_alloc&) {
    decoded.noRoom = true;
    return decoded;
  }
  state.cinfo.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = Stop;
  state.errors.emit_message = Unsaid;
  state.cinfo.client_data = &state;
  if (setjmp(state.back)) {
    decoded.damage = state.why;
    jpeg_destroy_decompress(&state.cinfo);
    return decoded;
  }
  jpeg_create_decompress(&state.cinfo);
  // What decoding holds beside the picture is the gate's count of it, and
  // a little for tables and rows.
  state.cinfo.mem->max_memory_to_use = static_cast<long>(picture.codecWorkBytes + (std::int64_t{16} << 20));
  state.source.init_source = Nothing;
  state.source.fill_input_buffer = Fill;
  state.source.skip_input_data = Skip;
  state.source.resync_to_restart = jpeg_resync_to_restart;
  state.source.term_source = Nothing;
  state.cinfo.src = &state.source;
  state.progress.progress_monitor = CountScans;
  state.cinfo.progress = &state.progress;
  decoded.read = Decode(state, out);
  if (!decoded.read) decoded.damage = state.why;
  jpeg_destroy_decompress(&state.cinfo);
  return decoded;
}

}  // namespace platform::detail
