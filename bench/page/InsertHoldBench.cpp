// What inserting a picture leaves the process holding once the picture is
// on the page and shown: a photo-like PNG inserted into an empty page as a
// user inserts a file, the window drawn, drawn again and scrolled a wheel
// notch down and back, at 100 %, on the page's two worker threads, the
// heap and the large blocks kept as the program keeps them once its 3D
// side has started. Counted as the kernel counts the process's resident
// memory, against the picture's 32-bit pixels: the picture and the part of
// it the window shows, about twice its pixels at most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "page/ProcessMemory.h"
#include "page/commands/SComInp.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"

namespace {

// A photograph's grain: 7 bits of noise a channel over a gradient, opaque.
bool WritePhotoPng(int width, int height, const std::string& path) {
  platform::Image photo(width, height, 32, false);
  std::uint32_t seed = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      photo.SetBgra(x, y, {static_cast<std::uint8_t>((x >> 3) + (seed >> 25)), static_cast<std::uint8_t>(y >> 2),
                           static_cast<std::uint8_t>(seed >> 24), 255});
    }
  return platform::SaveImageFile(photo, path, "png");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Inserts the picture at the page's middle and shows the window: drawn,
// drawn again, a wheel notch down and back.
bool InsertAndShow(page::SDoc& doc, page::SView& view, const std::string& path) {
  constexpr int kWidth = 1280, kHeight = 1024, kNotch = 48;
  if (doc.Execute(std::make_unique<page::SComInpPic>(&doc, path, page::SPoint{800, 600}, -1)) != 0) return false;
  doc.CloseCommandGroup();
  for (const int top : {0, 0, kNotch, 0})
    if (view.Draw(nullptr, doc, {0, top, kWidth, top + kHeight}, page::kDrawScreen) != 0) return false;
  return true;
}

// Arg: the picture's width (its height five sixths of it); then one of
// half its sides inserted beside it.
void BM_InsertHolds(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  platform::KeepFreedLargeBlocks(std::size_t{256} << 20);
  const int width = static_cast<int>(state.range(0)), height = width * 5 / 6;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "insert-holds";
  std::filesystem::create_directories(folder);
  const std::string first = (folder / "first.png").string(), second = (folder / "second.png").string(),
                    small = (folder / "small.png").string();
  if (!WritePhotoPng(width, height, first) || !WritePhotoPng(width / 2, height / 2, second) ||
      !WritePhotoPng(64, 64, small))
    return state.SkipWithError("the pictures cannot be written");
  const double pixelsMb = static_cast<double>(platform::TrueColourBytes(width, height)) / (1 << 20);
  const double secondMb = static_cast<double>(platform::TrueColourBytes(width / 2, height / 2)) / (1 << 20);
  std::vector<double> held, heldSecond;
  for (auto _ : state) {
    page::SDoc doc;
    doc.SetPageSize(1600, 1200);
    page::SView view;
    // The drawing's code and the window's own pictures, made first: what
    // the insert adds is measured, not the first drawing of a picture.
    if (!InsertAndShow(doc, view, small) || doc.Commands().UndoGroup() < 0 || !InsertAndShow(doc, view, small) ||
        doc.Commands().UndoGroup() < 0)
      return state.SkipWithError("the small picture is not inserted");
    platform::ReturnFreeMemory();
    const double before = pagebench::ResidentMegabytes();
    if (!InsertAndShow(doc, view, first)) return state.SkipWithError("the picture is not inserted");
    const double afterFirst = pagebench::ResidentMegabytes();
    if (!InsertAndShow(doc, view, second)) return state.SkipWithError("the second picture is not inserted");
    held.push_back((afterFirst - before) / pixelsMb);
    heldSecond.push_back((pagebench::ResidentMegabytes() - afterFirst) / secondMb);
  }
  state.counters["pixels_MB"] = pixelsMb;
  state.counters["held_x_pixels"] = Median(held);
  state.counters["held_x_pixels_max"] = *std::max_element(held.begin(), held.end());
  state.counters["second_held_x_pixels"] = Median(heldSecond);
  std::filesystem::remove_all(folder);
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_InsertHolds)->Arg(1200)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
