// The PNG writer (pictures saved into a page, exported pages) beside the
// writer pictures were saved with before it, Qt's (libpng at its default
// settings), on the two pictures people put on pages: a 1500 x 1000 line
// drawing and a photo-like picture of the same size, both in the form a
// page's picture member has (32 bits with alpha); the line drawing
// antialiased and with hard edges. Each iteration writes the
// picture with both writers, their order alternating, into files of a
// folder of the program's own; the files are not flushed on either side.
// Counters: each side's bytes and times (milliseconds: min, median, max
// over the iterations) and ours against theirs (`size_vs_qt`: at most 1.05
// is the aim; `speed_vs_qt`: their median time over ours).
//   taskset -c 0,1 build/bench/imaging_png_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchPictures.h"
#include "Spread.h"
#include "imaging/ImageFiles.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500;
constexpr int kHeight = 1000;

// Ink over white paper, as a comic's page is drawn: panel borders, strokes
// of a few widths, antialiased (their coverage by the distance to the
// stroke) or with hard edges (ink or paper, as a scanned drawing made
// black and white), circles, a hatched area, a screentone of dots and rows
// of small marks like handwriting; most of the picture is paper.
platform::Image LineDrawing(bool hard) {
  platform::Image image(kWidth, kHeight, 32, true);
  image.Fill(platform::Bgra{255, 255, 255, 255});
  std::vector<float> ink(static_cast<std::size_t>(kWidth) * kHeight, 0.0f);
  const auto stroke = [&](double x0, double y0, double x1, double y1, double width) {
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    const int left = static_cast<int>(std::max(0.0, std::min(x0, x1) - width - 1));
    const int right = static_cast<int>(std::min(kWidth - 1.0, std::max(x0, x1) + width + 1));
    const int top = static_cast<int>(std::max(0.0, std::min(y0, y1) - width - 1));
    const int bottom = static_cast<int>(std::min(kHeight - 1.0, std::max(y0, y1) + width + 1));
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const double t = length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0.0;
        const double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
        float cover = static_cast<float>(std::clamp(width / 2 + 0.5 - d, 0.0, 1.0));
        if (hard) cover = cover >= 0.5f ? 1.0f : 0.0f;
        float& at = ink[static_cast<std::size_t>(y) * kWidth + x];
        at = std::max(at, cover);
      }
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 60; ++i)  // long strokes across the drawing
    stroke(u(random) * kWidth, u(random) * kHeight, u(random) * kWidth, u(random) * kHeight, 1.0 + 3 * u(random));
  for (int i = 0; i < 12; ++i) {  // circles of short segments
    const double cx = u(random) * kWidth, cy = u(random) * kHeight, r = 30 + 150 * u(random);
    for (int k = 0; k < 48; ++k) {
      const double a0 = k * 2 * M_PI / 48, a1 = (k + 1) * 2 * M_PI / 48;
      stroke(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), 2.0);
    }
  }
  for (int k = 0; k < 40; ++k)  // hatching
    stroke(900 + 8 * k, 600, 1000 + 8 * k, 900, 1.0);
  for (const double x : {20.0, 740.0, 760.0, 1480.0})  // panel borders
    stroke(x, 20, x, 980, 4.0);
  for (const double y : {20.0, 480.0, 500.0, 980.0}) {
    stroke(20, y, 740, y, 4.0);
    stroke(760, y, 1480, y, 4.0);
  }
  for (int y = 520; y < 960; y += 6)  // a screentone: a dot every 6 pixels
    for (int x = 40 + (y / 6 % 2) * 3; x < 720; x += 6) stroke(x, y, x, y, 2.0);
  for (int line = 0; line < 6; ++line)  // handwriting-like marks
    for (int k = 0; k < 70; ++k) {
      const double x = 80 + 18 * k, y = 80 + 40 * line;
      stroke(x, y + 12 * u(random), x + 10 * u(random), y + 20 * u(random), 1.5);
    }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float cover = ink[static_cast<std::size_t>(y) * kWidth + x];
      if (cover <= 0) continue;
      const auto level = static_cast<std::uint8_t>(std::lround(255 * (1 - cover)));
      image.SetBgra(x, y, platform::Bgra{level, level, level, 255});
    }
  return image;
}

using bench::Spread;
using bench::SpreadOf;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_PngWriteBesideQt(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  // The photo-like picture with noise of one level either way.
  const platform::Image image = kind == 2 ? benchpictures::PhotoLike(kWidth, kHeight, 1) : LineDrawing(kind == 1);
  const std::string ours = benchpictures::BenchFolder() + "/ours.png", theirs = benchpictures::BenchFolder() + "/qt.png";
  std::vector<double> ourTimes, theirTimes;
  bool oursFirst = true;
  for (auto _ : state) {
    const auto writeOurs = [&] {
      const auto start = Clock::now();
      if (imaging::SavePngWithResolution(image, 72, ours, platform::SaveKind::kWorkingCopy) != 0) std::abort();
      ourTimes.push_back(Milliseconds(Clock::now() - start));
    };
    const auto writeTheirs = [&] {
      const auto start = Clock::now();
      if (!platform::SaveImageFile(image, theirs, "png")) std::abort();
      theirTimes.push_back(Milliseconds(Clock::now() - start));
    };
    if (oursFirst) {
      writeOurs();
      writeTheirs();
    } else {
      writeTheirs();
      writeOurs();
    }
    oursFirst = !oursFirst;
  }
  const Spread our = SpreadOf(ourTimes), their = SpreadOf(theirTimes);
  const auto ourBytes = static_cast<double>(fs::file_size(ours));
  const auto theirBytes = static_cast<double>(fs::file_size(theirs));
  static const char* const kNames[] = {"line drawing, antialiased", "line drawing, hard edges", "photo-like"};
  state.SetLabel(kNames[kind]);
  state.counters["ours_bytes"] = ourBytes;
  state.counters["qt_bytes"] = theirBytes;
  state.counters["size_vs_qt"] = ourBytes / theirBytes;
  state.counters["ours_ms_min"] = our.min;
  state.counters["ours_ms"] = our.median;
  state.counters["ours_ms_max"] = our.max;
  state.counters["qt_ms_min"] = their.min;
  state.counters["qt_ms"] = their.median;
  state.counters["qt_ms_max"] = their.max;
  state.counters["speed_vs_qt"] = their.median / our.median;
}
BENCHMARK(BM_PngWriteBesideQt)->DenseRange(0, 2)->ArgName("picture")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
