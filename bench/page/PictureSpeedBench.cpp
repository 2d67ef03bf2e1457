// How fast honest pictures users meet are read, through every way in: a
// folder of 200 icons of 16 to 64 pixels read one after another, and
// photo-like 4000 x 3000 PNGs written at every compression level, the
// memory kept as the program keeps it once its 3D side has started (freed
// heap memory, freed large blocks); and what asking the memory the program
// may take costs. Built alike into an earlier program, it sets a change
// beside the code before it: run each row of both builds in turn, round
// after round, under `taskset -c 0,1`. And the same pictures, and PNGs of
// many small data chunks, read from their files beside Qt's own reader of
// them.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "page/PictureDoors.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/detail/MemoryRoom.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

using gatebench::Median;

const std::string& Folder() { return gatebench::BenchFolder(); }

// The honest PNG kinds icons come in: RGBA, RGB, palettes with and without
// transparency, grey with alpha, and grey.
const testsupport::PngForm kIconForms[] = {{6, 8}, {2, 8}, {3, 8}, {3, 8, true}, {4, 8}, {0, 8}};

// The memory kept as the program keeps it once its 3D side has started.
void KeepMemoryAsTheProgram() {
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  platform::KeepFreedLargeBlocks(std::size_t{256} << 20);
}

// The bytes of icon `i` of the folder; empty when it cannot be made.
std::string IconBytes(int i) {
  const int side = 16 + (i * 7) % 49;
  const std::string path = Folder() + "/icon.png";
  if (!testsupport::WriteHonestPng(path, side, side, kIconForms[i % std::size(kIconForms)])) return {};
  return testsupport::ReadText(path);
}

// The takes timed, each round: `ms` the folder, `us_an_icon` one icon,
// medians.
void TimeIcons(benchmark::State& state, const std::vector<std::function<bool()>>& takes) {
  for (const auto& take : takes)
    if (!take()) return state.SkipWithError("an icon is not read");
  std::vector<double> ms;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (const auto& take : takes) take();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["ms"] = Median(ms);
  state.counters["us_an_icon"] = Median(ms) * 1000 / static_cast<double>(takes.size());
}

// Through one way in, 200 icons of 16 to 64 pixels, read one after
// another.
void BM_IconFolder(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  KeepMemoryAsTheProgram();
  const int door = static_cast<int>(state.range(0));
  state.SetLabel(gatebench::kDoors[door]);
  std::vector<std::function<bool()>> takes;
  for (int i = 0; i < 200; ++i) {
    const std::string bytes = IconBytes(i);
    if (bytes.empty()) return state.SkipWithError("an icon could not be written");
    takes.push_back(gatebench::PreparedDoor(Folder(), door, bytes, "icon" + std::to_string(i), "png", "image/png"));
  }
  TimeIcons(state, takes);
}
BENCHMARK(BM_IconFolder)->DenseRange(0, 5)->Iterations(15)->Unit(benchmark::kMillisecond);

// The same icons read from their files by Qt's own reader, each made the
// 32-bit premultiplied picture a page keeps: what the ways in are set
// beside.
void BM_IconFolderQtReader(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  KeepMemoryAsTheProgram();
  std::vector<std::function<bool()>> takes;
  for (int i = 0; i < 200; ++i) {
    const std::string bytes = IconBytes(i), path = Folder() + "/qt-icon" + std::to_string(i) + ".png";
    if (bytes.empty()) return state.SkipWithError("an icon could not be written");
    testsupport::WriteText(path, bytes);
    takes.push_back([path] {
      QImageReader reader(QString::fromStdString(path));
      return !reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied).isNull();
    });
  }
  TimeIcons(state, takes);
}
BENCHMARK(BM_IconFolderQtReader)->Iterations(15)->Unit(benchmark::kMillisecond);

// One question of the memory the program may take (the machine's and the
// limits of its cgroups), as the gate asks it for each picture charged
// over 4 MiB (no icon): `us` a question.
void BM_MemoryAsked(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(platform::AvailableMemory());
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["us"] = Median(us);
}
BENCHMARK(BM_MemoryAsked)->Iterations(2000)->Unit(benchmark::kMicrosecond);


// A photo-like picture (gradients and a little noise) as a PNG of 8-bit
// RGB written by libpng at that compression level and its own filters.
std::string PhotoPng(int width, int height, int level) {
  const std::string path = Folder() + "/photo.png";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::uint32_t noise = 1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int grain = static_cast<int>(noise >> 29);
        row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(x * 255 / width + grain);
        row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(y * 255 / height + grain);
        row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>((x + y) * 127 / (width + height) + grain);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return testsupport::ReadText(path);
}

// A 4000 x 3000 PNG of each compression level through one way in: `ms`
// the median read.
void BM_PngOfEachLevel(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  KeepMemoryAsTheProgram();
  const int level = static_cast<int>(state.range(0)), door = static_cast<int>(state.range(1));
  state.SetLabel("level " + std::to_string(level) + " / " + gatebench::kDoors[door]);
  const std::function<bool()> take =
      gatebench::PreparedDoor(Folder(), door, PhotoPng(4000, 3000, level), "level", "png", "image/png");
  if (!take()) return state.SkipWithError("the picture is not read");
  std::vector<double> ms;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!take()) return state.SkipWithError("the picture is not read");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["ms"] = Median(ms);
}
BENCHMARK(BM_PngOfEachLevel)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), benchmark::CreateDenseRange(0, 5, 1)})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The picture files of a row beside Qt's reader, written into the folder.
std::vector<std::string> BesideQtFiles(int row) {
  std::vector<std::string> paths;
  const auto written = [&](const std::string& name, const std::string& bytes) {
    paths.push_back(Folder() + "/" + name);
    testsupport::WriteText(paths.back(), bytes);
  };
  switch (row) {
    case 0:
      for (int i = 0; i < 200; ++i) {
        const int side = 16 + (i * 7) % 49;
        paths.push_back(Folder() + "/beside-icon" + std::to_string(i) + ".png");
        if (!testsupport::WriteHonestPng(paths.back(), side, side, kIconForms[i % std::size(kIconForms)])) return {};
      }
      break;
    case 1: written("beside-level1.png", PhotoPng(4000, 3000, 1)); break;
    case 2: written("beside-level6.png", PhotoPng(4000, 3000, 6)); break;
    case 3: written("beside-level9.png", PhotoPng(4000, 3000, 9)); break;
    case 4: written("beside-chunks7.png", testsupport::PngInDataChunks(PhotoPng(1000, 750, 6), 7)); break;
    case 5: written("beside-chunks1.png", testsupport::PngInDataChunks(PhotoPng(640, 480, 0), 1)); break;
    default: written("beside-flushed4.png", testsupport::ZlibPng(640, 480, 8, Z_DEFAULT_STRATEGY, 4)); break;
  }
  return paths;
}
const char* const kBesideQtRows[] = {"200 icons of 16 to 64 px",       "4000 x 3000, level 1",
                                     "4000 x 3000, level 6",           "4000 x 3000, level 9",
                                     "1000 x 750 in data chunks of 7 bytes",
                                     "640 x 480 stored in data chunks of 1 byte",
                                     "640 x 480 flushed every 4 bytes"};

// Honest PNGs read from their files as the picture gate reads them
// (LoadImageFile, the picture as it is) beside Qt's own reader of the same
// files (QImageReader, also the picture as it is), on the same thread and
// heap, the two in turn each round, their order alternating: `ours_ms`,
// `qt_ms` medians, `ratio` the median of the rounds' ratios (with
// `ratio_min`, `ratio_max`).
void BM_BesideQtReader(benchmark::State& state) {
  KeepMemoryAsTheProgram();
  const int row = static_cast<int>(state.range(0));
  state.SetLabel(kBesideQtRows[row]);
  const std::vector<std::string> paths = BesideQtFiles(row);
  const auto ours = [&paths] {
    platform::Image image;
    for (const std::string& path : paths)
      if (!platform::LoadImageFile(path, image, nullptr, nullptr, platform::kMaxImageBytes)) return false;
    return true;
  };
  const auto qt = [&paths] {
    for (const std::string& path : paths) {
      QImageReader reader(QString::fromStdString(path));
      if (reader.read().isNull()) return false;
    }
    return true;
  };
  if (paths.empty() || !ours() || !qt()) return state.SkipWithError("a picture is not read");
  std::vector<double> oursMs, qtMs, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double taken[2] = {};
    for (int side = 0; side < 2; ++side) {
      const bool isOurs = (side == 0) == oursFirst;
      const Clock::time_point start = Clock::now();
      if (!(isOurs ? ours() : qt())) return state.SkipWithError("a picture is not read");
      taken[isOurs ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    oursMs.push_back(taken[0]);
    qtMs.push_back(taken[1]);
    ratios.push_back(taken[0] / taken[1]);
    oursFirst = !oursFirst;
  }
  state.counters["ours_ms"] = Median(oursMs);
  state.counters["qt_ms"] = Median(qtMs);
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_BesideQtReader)->DenseRange(0, 6)->Iterations(11)->Unit(benchmark::kMillisecond);

// Where the memory has no room for the copy of a picture's data, the
// decoder reads it from the file: a run-length BMP (which the codec reads a
// byte at a time) and a JPEG, each read so beside the same file read
// through its copy, the two in turn: `ms_no_room`, `ms_copied` medians and
// `ratio` the median of the rounds' ratios.
void BM_WhereTheCopyHasNoRoom(benchmark::State& state) {
  KeepMemoryAsTheProgram();
  const bool bmp = state.range(0) == 0;
  state.SetLabel(bmp ? "2000 x 1500 BMP of 8-bit runs" : "2000 x 1500 progressive JPEG");
  const std::string path = Folder() + (bmp ? "/runs.bmp" : "/photo.jpg");
  testsupport::BmpForm runs;
  runs.bits = 8;
  runs.runs = true;
  testsupport::JpegForm progressive;
  progressive.progressive = true;
  if (!(bmp ? testsupport::WriteHonestBmp(path, 2000, 1500, runs)
            : testsupport::WriteHonestJpeg(path, 2000, 1500, progressive)))
    return state.SkipWithError("the picture could not be written");
  std::int64_t cost = 0;
  int width = 0, height = 0;
  if (!platform::ReadImageDecodeCost(testsupport::ReadText(path), width, height, cost))
    return state.SkipWithError("the picture is not read");
  // Room for the picture, none for its copy beside it.
  const auto noRoom = static_cast<std::uint64_t>(cost) - std::filesystem::file_size(path) + (std::uint64_t{4} << 10);
  const auto read = [&path](std::uint64_t free) {
    platform::detail::SetFreeMemorySeen(free);
    platform::Image image;
    const bool done = platform::LoadImageFileTrueColour(path, image, nullptr, nullptr, platform::kMaxImageBytes);
    platform::detail::SetFreeMemorySeen(0);
    return done;
  };
  const std::uint64_t plenty = std::uint64_t{1} << 40;
  std::vector<double> noRoomMs, copiedMs, ratios;
  for (auto _ : state) {
    double taken[2] = {};
    for (int side = 0; side < 2; ++side) {
      const Clock::time_point start = Clock::now();
      if (!read(side == 0 ? noRoom : plenty)) return state.SkipWithError("the picture is not read");
      taken[side] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    noRoomMs.push_back(taken[0]);
    copiedMs.push_back(taken[1]);
    ratios.push_back(taken[0] / taken[1]);
  }
  state.counters["ms_no_room"] = Median(noRoomMs);
  state.counters["ms_copied"] = Median(copiedMs);
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_WhereTheCopyHasNoRoom)->DenseRange(0, 1)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
