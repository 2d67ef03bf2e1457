/*
 * Loads picture files into RGBA buffers through the platform codec, and writes JPEG files from RGB
 * rows by handing the platform writer one row pointer at a time.
 */
#include "engine/core/EngAlloc.h"
#include "engine/image/OsUtilImage.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/JpegWriter.h"

namespace engine {

int OsUtilLoadImageFile(const std::string& path, int& width, int& height, std::uint8_t*& pixels) {
  platform::Image image;
  // Read as it is, its RGBA copy made beside it: the read is charged with
  // the copy's 4 bytes a pixel.
  if (!platform::LoadImageFile(path, image, nullptr, nullptr, platform::kOrdinaryImageBytes, 4)) return 0;
  RgbaImageRecord rgba;
  // Failure answers 0 and leaves width, height and pixels unchanged; on success the caller takes
  // over the buffer's pointer.
  if (OsUtilImageToRgba(image, rgba, false) < 0) return 0;
  width = rgba.width;
  height = rgba.height;
  pixels = rgba.pixels;
  return 1;
}

bool EngWriteJpegFile(const std::string& path, int width, int height, const std::uint8_t* rgbRows, int quality,
                      int dotsPerInch, std::string* error) {
  if (rgbRows == nullptr) {
    if (error) *error = "There are no pixels to write.";
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(OsUtilRgbRowStride(width));
  // The lambda captures by reference, so it is valid only during this call; row y starts y strides
  // past the first.
  const platform::JpegRowSource rows = [&](int y) { return rgbRows + stride * static_cast<std::size_t>(y); };
  return platform::WriteJpegFile(path, width, height, rows, platform::JpegSettings{quality, dotsPerInch}, error);
}

}  // namespace engine
