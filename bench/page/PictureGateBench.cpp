// The picture gate: what reading a picture's header and walking its data
// costs beside reading the picture whole, and what lying pictures cost
// through every way a picture comes in.
//
// BM_GateBesideRead/<kind>: honest 4000 x 3000 pictures as real writers
// make them (PNG, baseline and progressive JPEG, GIF, BMP), in memory: the
// gate alone (ReadImageDecodeCost: the header read, the data walked, as
// every read does first) against the whole read as a page reads a picture
// (LoadImageBytesTrueColour: the gate, the decode, the 32-bit picture), the
// two in turn each round: gate_us, read_ms (medians of the rounds, with
// their _min and _max), gate_share (the gate over the read, the median) and
// the processor time of every thread (gate_cpu_us, read_cpu_ms: less moved
// than the time by other programs on a loaded machine).
//
// BM_LyingPicture/<file>/<door>: each lying picture (sizes as found in the
// wild: XBM, icons and cursors naming 256 x 256 around a 20000 x 20000
// PNG, SVG, a progressive JPEG of 2000 empty scans, PPM, TIFF, an
// arithmetic JPEG declaring 16000 x 16000, a GIF pixel on a 23000 x 23000
// screen, GIFs whose later frames spell a screen the first does not cover,
// BMPs and a PNG declaring 23000 x 23000, JPEGs of 64 x 48 holding 65.5 MB
// of comments or of EXIF, or 100,000 empty comments) and, last, an honest
// optimised GIF animation, through each way in: insert (also a drop, from
// outside or from the library: the same command's read), paste, a page's
// picture member, a package's thumbnail, the library's file tab, a
// texture: `ms` the time (median of three, `ms_min`, `ms_max`; `cpu_ms` the
// processor time of every thread), `peak_MB`
// the peak of resident memory above what the process held before (median,
// `peak_MB_max`), `read` 1 when the way in took it. Run it under taskset
// -c 0,1: the page's workers are 2.
//
// BM_DroppedParts/<kind>/<door>: an honest 1200 x 900 picture carrying
// 1,000 parts the decoder is never given (a PNG's texts of 1 KB, or
// compressed texts of 64 KB each; a JPEG's comments or EXIF markers of
// 1 KB; a GIF's comments or applications' blocks of 1 KB) against the same
// picture without them, through each way in, the two in turn each round,
// their order alternating, seven rounds after an untimed one. Read twice
// each round: in memory written before, the heap keeping what is freed as
// the program's does once its 3D side has started (the headline: `with_ms`,
// `without_ms`, medians, and `ratio`, the median of the rounds' ratios,
// with `ratio_min`, `ratio_max`; at most 1.2), and from memory given back
// first, every page a first touch (`fresh_with_ms`, `fresh_without_ms`,
// `fresh_ratio`: a larger file's bytes cost their first touches there),
// with `peak_MB` and `without_peak_MB` (the most resident above the memory
// before, as the kernel counts it: the way's own tables and the heap's
// rounding too) against `charge_MB` (what the gate admitted for the
// picture carrying the parts, the encoded bytes a way holds in memory
// among it, and the file's size), `peak_over_charge` (the median, with
// `_max`). Run it under taskset -c 0,1: the page's workers are 2.
//
// BM_HonestAtEveryDoor/<kind>/<door>: each honest kind of picture
// (HonestKinds.h) of 2000 x 1500 through each way in, seven reads after an
// untimed one, the heap keeping freed memory as the program's does: `ms`
// (median, `ms_min`, `ms_max`) and `cpu_ms`. Set beside the code before a
// change by running the same rows of both builds in turn.
//
// BM_SurplusPng/<side>/<zeros>/<door>: a PNG of 64 x 64 or 2048 x 2048 grey
// rows whose one zlib stream goes on with 0.25, 1 or 4 GiB of zeros (about
// a megabyte a GiB deflated) against the same picture without them, through
// each way in, the two in turn, their order alternating: `with_ms`,
// `without_ms` (medians), `ratio` (the median of the rounds' ratios, at most
// 2; `ratio_max`), `read` (both read, their zeros never inflated).
//
// BM_AdmittedAgainstPeak/<kind>/<side>/<door>: each honest kind of picture
// (HonestKinds.h: every form the codec decodes into) of 6000 x 6000 and of
// the largest size a page takes (23170 x 23170, kMaxImageBytes as 32-bit
// pixels; 16383 x 16383 for GIF and BMP, whose decoders read no larger)
// through the ways in that take a picture that large (insert,
// paste, a page's member), each read in a process of its own that counts
// every block of the heap (page_picture_decode_peak): `admitted_MB` what
// the gate admitted (what the page's room and the free-memory check are
// charged), `peak_MB` the most the read held at once, `admitted_over_peak`
// (at least 1: the gate never admits less than decoding takes), `read`.
// BM_TextureAdmittedAgainstPeak/<kind>: the same for a figure's texture,
// each kind of 1024 x 1024.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "imaging/gif/GifWriter.h"
#include "page/HonestKinds.h"
#include "page/PictureDoors.h"
#include "page/ProcessMemory.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "support/PictureFiles.h"
#include "support/PictureTraps.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using gatebench::Median;

const std::string& Folder() { return gatebench::BenchFolder(); }

// ---- the gate beside the read ------------------------------------------------

platform::Image Photo(int width, int height) {
  platform::Image image(width, height, 24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<std::uint8_t>(x * 7 ^ y * 3);
      row[x * 3 + 1] = static_cast<std::uint8_t>(x + y);
      row[x * 3 + 2] = static_cast<std::uint8_t>((x * y) >> 4);
    }
  }
  return image;
}

const char* const kHonestKinds[] = {"png", "jpeg", "progressive jpeg", "gif", "bmp"};

std::string HonestPicture(int kind) {
  constexpr int kWidth = 4000, kHeight = 3000;
  const std::string path = Folder() + "/honest";
  switch (kind) {
    case 0: platform::SaveImageFile(Photo(kWidth, kHeight), path, "png"); return testsupport::ReadText(path);
    case 1: return testsupport::LibjpegPhoto(kWidth, kHeight, false, false);
    case 2: return testsupport::LibjpegPhoto(kWidth, kHeight, true, false);
    case 3: imaging::SaveImageAsGif(Photo(kWidth, kHeight), path); return testsupport::ReadText(path);
    default: platform::SaveImageFile(Photo(kWidth, kHeight), path, "bmp"); return testsupport::ReadText(path);
  }
}

void BM_GateBesideRead(benchmark::State& state) {
  const std::string bytes = HonestPicture(static_cast<int>(state.range(0)));
  state.SetLabel(kHonestKinds[state.range(0)]);
  std::vector<double> gate, read, share, gateCpu, readCpu;
  platform::Image out;
  for (auto _ : state) {
    int width = 0, height = 0;
    std::int64_t peak = 0;
    const double cpuStart = pagebench::ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    const bool sized = platform::ReadImageDecodeCost(bytes, width, height, peak);
    const Clock::time_point gated = Clock::now();
    const double cpuGated = pagebench::ProcessCpuMs();
    const bool whole = platform::LoadImageBytesTrueColour(bytes, out, nullptr, nullptr, platform::kMaxImageBytes);
    const Clock::time_point done = Clock::now();
    const double cpuDone = pagebench::ProcessCpuMs();
    if (!sized || !whole) return state.SkipWithError("the honest picture is not read");
    gate.push_back(Ms(gated - start) * 1000);
    read.push_back(Ms(done - gated));
    share.push_back(gate.back() / 1000 / read.back());
    gateCpu.push_back((cpuGated - cpuStart) * 1000);
    readCpu.push_back(cpuDone - cpuGated);
  }
  state.counters["gate_cpu_us"] = Median(gateCpu);
  state.counters["read_cpu_ms"] = Median(readCpu);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["gate_us"] = Median(gate);
  state.counters["gate_us_min"] = *std::min_element(gate.begin(), gate.end());
  state.counters["gate_us_max"] = *std::max_element(gate.begin(), gate.end());
  state.counters["read_ms"] = Median(read);
  state.counters["read_ms_min"] = *std::min_element(read.begin(), read.end());
  state.counters["read_ms_max"] = *std::max_element(read.begin(), read.end());
  state.counters["gate_share"] = Median(share);
}
BENCHMARK(BM_GateBesideRead)->DenseRange(0, 4)->Iterations(7)->Unit(benchmark::kMillisecond);

// ---- lying pictures through every way in --------------------------------------

// Prepares the door for the bytes (the picture, page or package written)
// and answers the call that takes the picture in: true when taken.
std::function<bool()> Door(int door, const gatebench::Lying& lying, const std::string& bytes) {
  std::string path = Folder() + "/picture." + lying.extension;
  testsupport::WriteText(path, bytes);
  if (door == 2) path = gatebench::PageHolding(Folder(), bytes);
  if (door == 3) path = gatebench::PackageWithThumbnail(Folder(), bytes);
  return [door, path, mime = std::string(lying.mime)] { return gatebench::TakeThrough(door, path, mime); };
}

void BM_LyingPicture(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const gatebench::Lying& lying = gatebench::LyingPictures()[static_cast<std::size_t>(state.range(0))];
  const int door = static_cast<int>(state.range(1));
  state.SetLabel(std::string(lying.name) + " / " + gatebench::kDoors[door]);
  const std::string bytes = lying.make();
  const std::function<bool()> take = Door(door, lying, bytes);
  std::vector<double> ms, cpu, peak;
  bool read = false;
  for (auto _ : state) {
    platform::ReturnFreeMemory();
    const double base = pagebench::ResidentMegabytes();
    pagebench::ResetPeakMemory();
    const double cpuStart = pagebench::ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    read = take();
    ms.push_back(Ms(Clock::now() - start));
    cpu.push_back(pagebench::ProcessCpuMs() - cpuStart);
    peak.push_back(pagebench::PeakMegabytes() - base);
  }
  state.counters["cpu_ms"] = Median(cpu);
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
  state.counters["ms"] = Median(ms);
  state.counters["ms_min"] = *std::min_element(ms.begin(), ms.end());
  state.counters["ms_max"] = *std::max_element(ms.begin(), ms.end());
  state.counters["peak_MB"] = Median(peak);
  state.counters["peak_MB_max"] = *std::max_element(peak.begin(), peak.end());
  state.counters["read"] = read ? 1 : 0;
}
BENCHMARK(BM_LyingPicture)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(gatebench::LyingPictures().size()) - 1, 1),
                   benchmark::CreateDenseRange(0, 5, 1)})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- parts the decoder is never given -----------------------------------------

struct CarriedParts {
  const char* name;
  const char* extension;
  const char* mime;
  std::function<std::string(const std::string&)> carry;
};

const std::vector<CarriedParts>& PartsKinds() {
  using namespace testsupport;
  static const std::vector<CarriedParts> kinds = {
      {"PNG of 1,000 texts of 1 KB", "png", "image/png",
       [](const std::string& p) { return PngWithChunks(p, "tEXt", 1000, 1024); }},
      {"PNG of 1,000 compressed texts of 64 KB", "png", "image/png",
       [](const std::string& p) { return PngWithChunks(p, "zTXt", 1000, 64 << 10); }},
      {"JPEG of 1,000 comments of 1 KB", "jpg", "image/jpeg",
       [](const std::string& j) { return JpegWithMarkers(j, 0xFE, 1000, 1024); }},
      {"JPEG of 1,000 EXIF markers of 1 KB", "jpg", "image/jpeg",
       [](const std::string& j) { return JpegWithMarkers(j, 0xE1, 1000, 1024); }},
      {"GIF of 1,000 comments of 1 KB", "gif", "image/gif",
       [](const std::string& g) { return GifWithBlocks(g, 0xFE, 1000, 1024); }},
      {"GIF of 1,000 applications' blocks of 1 KB", "gif", "image/gif",
       [](const std::string& g) { return GifWithBlocks(g, 0xFF, 1000, 1024); }},
  };
  return kinds;
}

// The honest picture of the format, as real writers make it.
std::string PlainPicture(const std::string& extension) {
  constexpr int kWidth = 1200, kHeight = 900;
  const std::string path = Folder() + "/plain." + extension;
  if (extension == "jpg") return testsupport::LibjpegPhoto(kWidth, kHeight, false, false);
  if (extension == "gif") {
    imaging::SaveImageAsGif(Photo(kWidth, kHeight), path);
  } else {
    platform::SaveImageFile(Photo(kWidth, kHeight), path, "png");
  }
  return testsupport::ReadText(path);
}

// The bytes ready for the way in, under a name of their own; answers the
// call that takes them in.
std::function<bool()> PreparedDoor(int door, const std::string& bytes, const std::string& name, const char* extension,
                                   const char* mime) {
  return gatebench::PreparedDoor(Folder(), door, bytes, name, extension, mime);
}

void BM_DroppedParts(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const CarriedParts& kind = PartsKinds()[static_cast<std::size_t>(state.range(0))];
  const int door = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kind.name) + " / " + gatebench::kDoors[door]);
  const std::string plain = PlainPicture(kind.extension), carrying = kind.carry(plain);
  const std::function<bool()> without = PreparedDoor(door, plain, "without", kind.extension, kind.mime);
  const std::function<bool()> with = PreparedDoor(door, carrying, "with", kind.extension, kind.mime);
  // Once each, untimed: the decoders' plugins loaded, the first pages touched.
  if (!without() || !with()) return state.SkipWithError("the picture is not read");
  // The heap keeps freed memory, as the program's does once its 3D side
  // has started.
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  std::vector<double> withMs, withoutMs, ratio, freshWith, freshWithout, freshRatio, peak, withoutPeaks, overCharge;
  double charge = 0;
  // One read: its time, and its peak above what was resident before; from
  // memory given back first (`fresh`: every page it touches a first touch)
  // or in memory written before.
  const auto measure = [](const std::function<bool()>& take, bool fresh, double& peakMb) {
    if (fresh) platform::ReturnFreeMemory();
    const double base = pagebench::ResidentMegabytes();
    pagebench::ResetPeakMemory();
    const Clock::time_point start = Clock::now();
    take();
    const double ms = Ms(Clock::now() - start);
    peakMb = pagebench::PeakMegabytes() - base;
    return ms;
  };
  // Both sides in turn, the order alternating round by round.
  const auto pair = [&](bool fresh, std::vector<double>& withTimes, std::vector<double>& withoutTimes,
                        double& withPeak, double& withoutPeak) {
    const bool withoutFirst = withTimes.size() % 2 == 0;
    if (withoutFirst) withoutTimes.push_back(measure(without, fresh, withoutPeak));
    const std::int64_t before = platform::ImageBytesAdmitted();
    withTimes.push_back(measure(with, fresh, withPeak));
    charge = static_cast<double>(platform::ImageBytesAdmitted() - before + static_cast<std::int64_t>(carrying.size())) /
             (1 << 20);
    if (!withoutFirst) withoutTimes.push_back(measure(without, fresh, withoutPeak));
    return withTimes.back() / withoutTimes.back();
  };
  for (auto _ : state) {
    double unused = 0, withPeak = 0, withoutPeak = 0;
    ratio.push_back(pair(false, withMs, withoutMs, unused, unused));
    freshRatio.push_back(pair(true, freshWith, freshWithout, withPeak, withoutPeak));
    peak.push_back(withPeak);
    withoutPeaks.push_back(withoutPeak);
    overCharge.push_back(withPeak / charge);
  }
  state.counters["with_ms"] = Median(withMs);
  state.counters["without_ms"] = Median(withoutMs);
  state.counters["ratio"] = Median(ratio);
  state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["fresh_with_ms"] = Median(freshWith);
  state.counters["fresh_without_ms"] = Median(freshWithout);
  state.counters["fresh_ratio"] = Median(freshRatio);
  state.counters["file_MB"] = static_cast<double>(carrying.size()) / (1 << 20);
  state.counters["peak_MB"] = Median(peak);
  state.counters["without_peak_MB"] = Median(withoutPeaks);
  state.counters["charge_MB"] = charge;
  state.counters["peak_over_charge"] = Median(overCharge);
  state.counters["peak_over_charge_max"] = *std::max_element(overCharge.begin(), overCharge.end());
}
BENCHMARK(BM_DroppedParts)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(PartsKinds().size()) - 1, 1),
                   benchmark::CreateDenseRange(0, 5, 1)})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// ---- honest pictures, and PNGs whose data goes on past their rows ----------------

const char* MimeOf(const std::string& extension) {
  return extension == "png" ? "image/png" : extension == "jpg" ? "image/jpeg" : extension == "gif" ? "image/gif"
                                                                                                     : "image/bmp";
}

// One read through a way in: its time and the processor time of every
// thread, in milliseconds.
struct Timed {
  double ms = 0, cpuMs = 0;
  bool read = false;
};
Timed TimeTake(const std::function<bool()>& take) {
  const double cpuStart = pagebench::ProcessCpuMs();
  const Clock::time_point start = Clock::now();
  Timed timed;
  timed.read = take();
  timed.ms = Ms(Clock::now() - start);
  timed.cpuMs = pagebench::ProcessCpuMs() - cpuStart;
  return timed;
}

void BM_HonestAtEveryDoor(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const gatebench::HonestKind& kind = gatebench::HonestKinds()[static_cast<std::size_t>(state.range(0))];
  const int door = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kind.name) + " / " + gatebench::kDoors[door]);
  const std::string path = Folder() + "/honest_at_door." + kind.extension;
  if (!kind.write(path, 2000, 1500)) return state.SkipWithError("the honest picture could not be written");
  const std::string bytes = testsupport::ReadText(path);
  const std::function<bool()> take =
      PreparedDoor(door, bytes, "honest" + std::to_string(state.range(0)), kind.extension, MimeOf(kind.extension));
  // Once untimed: the decoders' plugins loaded, the first pages touched; the
  // heap then keeps freed memory, as the program's does once its 3D side
  // has started.
  if (!take()) return state.SkipWithError("the honest picture is not read");
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  std::vector<double> ms, cpu;
  for (auto _ : state) {
    const Timed timed = TimeTake(take);
    if (!timed.read) return state.SkipWithError("the honest picture is not read");
    ms.push_back(timed.ms);
    cpu.push_back(timed.cpuMs);
  }
  state.counters["ms"] = Median(ms);
  state.counters["ms_min"] = *std::min_element(ms.begin(), ms.end());
  state.counters["ms_max"] = *std::max_element(ms.begin(), ms.end());
  state.counters["cpu_ms"] = Median(cpu);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_HonestAtEveryDoor)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(gatebench::HonestKinds().size()) - 1, 1),
                   benchmark::CreateDenseRange(0, 5, 1)})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

void BM_SurplusPng(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const int side = state.range(0) == 0 ? 64 : 2048;
  const std::int64_t zeros = std::int64_t{1} << (28 + 2 * state.range(1));  // 0.25, 1 and 4 GiB
  const int door = static_cast<int>(state.range(2));
  state.SetLabel(std::to_string(side) + " x " + std::to_string(side) + " and " + std::to_string(zeros >> 20) +
                 " MiB of zeros / " + gatebench::kDoors[door]);
  const std::string plain = testsupport::PngWithSurplus(side, side, 0);
  const std::string surplus = testsupport::PngWithSurplus(side, side, zeros);
  const std::function<bool()> without = PreparedDoor(door, plain, "plain", "png", "image/png");
  const std::function<bool()> with = PreparedDoor(door, surplus, "surplus", "png", "image/png");
  if (!without()) return state.SkipWithError("the picture without its surplus is not read");
  with();
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  std::vector<double> withMs, withoutMs, ratio;
  bool read = false;
  for (auto _ : state) {
    // Both in turn, the order alternating round by round.
    const bool withoutFirst = withMs.size() % 2 == 0;
    if (withoutFirst) withoutMs.push_back(TimeTake(without).ms);
    const Timed timed = TimeTake(with);
    read = timed.read;
    withMs.push_back(timed.ms);
    if (!withoutFirst) withoutMs.push_back(TimeTake(without).ms);
    ratio.push_back(withMs.back() / withoutMs.back());
  }
  state.counters["file_KB"] = static_cast<double>(surplus.size()) / 1024;
  state.counters["with_ms"] = Median(withMs);
  state.counters["without_ms"] = Median(withoutMs);
  state.counters["ratio"] = Median(ratio);
  state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["read"] = read ? 1 : 0;
}
BENCHMARK(BM_SurplusPng)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, benchmark::CreateDenseRange(0, 5, 1)})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// ---- what the gate admits beside what decoding holds ------------------------

// The honest picture of the kind and side, written once by the measuring
// program (a picture of half a gigapixel made a few rows at a time).
std::string HonestFile(int kind, int side) {
  const gatebench::HonestKind& honest = gatebench::HonestKinds()[static_cast<std::size_t>(kind)];
  const std::string path =
      Folder() + "/honest" + std::to_string(kind) + "_" + std::to_string(side) + "." + honest.extension;
  if (!std::filesystem::exists(path) &&
      !bench::RunAndRead({PENNET_DECODE_PEAK, "make", std::to_string(kind), std::to_string(side), path}, {}))
    return {};
  return std::filesystem::exists(path) ? path : std::string();
}

// The picture at `path` read through `way` in a process of its own that
// counts the heap: what was admitted, the most held, and their ratio.
void MeasureAdmittedAgainstPeak(benchmark::State& state, const char* way, const std::string& path) {
  if (path.empty()) return state.SkipWithError("the honest picture could not be written");
  const std::vector<std::string> env = bench::EnvironmentWithout({});
  int read = 0;
  long long admitted = 0, peak = 0;
  for (auto _ : state) {
    const std::optional<std::string> out = bench::RunAndRead({PENNET_DECODE_PEAK, way, path}, env);
    if (!out || std::sscanf(out->c_str(), "%d %lld %lld", &read, &admitted, &peak) != 3)
      return state.SkipWithError("the measuring process gave no answer");
  }
  state.counters["read"] = read;
  state.counters["admitted_MB"] = static_cast<double>(admitted) / (1 << 20);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["admitted_over_peak"] = peak > 0 ? static_cast<double>(admitted) / static_cast<double>(peak) : 0;
}

void BM_AdmittedAgainstPeak(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int side = state.range(1) == 0 ? 6000 : gatebench::HonestKinds()[static_cast<std::size_t>(kind)].largestSide;
  const char* door = gatebench::kLargeDoors[state.range(2)];
  state.SetLabel(std::string(gatebench::HonestKinds()[static_cast<std::size_t>(kind)].name) + " " +
                 std::to_string(side) + " / " + door);
  MeasureAdmittedAgainstPeak(state, door, HonestFile(kind, side));
}
BENCHMARK(BM_AdmittedAgainstPeak)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(gatebench::HonestKinds().size()) - 1, 1),
                   {0, 1},
                   {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same through a figure's texture, which takes pictures of an ordinary
// size: each honest kind of 1024 x 1024, read as it is and its RGBA copy
// made beside it.
void BM_TextureAdmittedAgainstPeak(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(std::string(gatebench::HonestKinds()[static_cast<std::size_t>(kind)].name) + " 1024 / texture");
  MeasureAdmittedAgainstPeak(state, "texture", HonestFile(kind, 1024));
}
BENCHMARK(BM_TextureAdmittedAgainstPeak)
    ->DenseRange(0, static_cast<int>(gatebench::HonestKinds().size()) - 1, 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
