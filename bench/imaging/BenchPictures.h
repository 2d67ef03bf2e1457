#pragma once
// What the imaging benchmarks share: a folder of the program's own that
// lives as long as the program, and a generated photo-like picture.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/drawing/Image.h"
#include "platform/files/TempFiles.h"

namespace benchpictures {

inline const std::string& BenchFolder() {
  static const std::string folder = [] {
    std::string path;
    if (!platform::MakeTempFolder("pennet-bench-", path)) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(BenchFolder(), ignored);
    });
    return path;
  }();
  return folder;
}

// Smooth colour fields with noise of up to `noise` levels either way and a
// few hard edges, like a rendered figure over a photograph: hundreds of
// thousands of colours; 32 bits with alpha, opaque.
inline platform::Image PhotoLike(int width, int height, int noise) {
  platform::Image image(width, height, 32, true);
  std::mt19937 random(1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = x / double(width), v = y / double(height);
      const int level = static_cast<int>(random() % static_cast<unsigned>(2 * noise + 1)) - noise;
      auto channel = [&](double value) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value) + level, 0, 255));
      };
      platform::Bgra p{channel(128 + 120 * std::sin(7 * u + 3 * v)), channel(128 + 110 * std::cos(5 * v - 2 * u)),
                       channel(255 * u * v + 40 * std::sin(30 * u)), 255};
      if ((x / 250 + y / 250) % 3 == 0 && std::hypot(u - 0.5, v - 0.5) < 0.3) p = {30, 40, 200, 255};
      image.SetBgra(x, y, p);
    }
  return image;
}

}  // namespace benchpictures
