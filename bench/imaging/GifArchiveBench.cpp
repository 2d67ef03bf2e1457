// GIF export and package archive against the common tools:
//   build/bench/imaging_gif_archive_bench
// GifEncode: a generated 2000 x 2000 photo-like page through the quantiser
// and the GIF writer, with ImageMagick's `convert` of the same pixels timed
// once for the ratios (skipped when convert is missing).
// Pack / Unpack: a generated 100 MB folder, with `tar czf` of the same
// folder timed once for the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchPictures.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/gif/GifWriter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchpictures::BenchFolder;
using benchpictures::PhotoLike;

// Runs a shell command; answers its wall time in seconds, or a negative
// value when it failed.
double TimeCommand(const std::string& command) {
  // Wall time of the whole `std::system` call, shell start included, with the command's output
  // thrown away so no terminal writing is counted.
  const auto start = Clock::now();
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A negative answer lets callers tell a failed or missing command from a measured time; both
  // exit checks (`status == 0`) come from the shell's exit status.
  return status == 0 ? seconds : -1.0;
}

// `command -v` exits 0 only when the shell can find `name`, so this runs nothing but the lookup.
bool HaveCommand(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Rows go out one by one, `Width() * 4` bytes each, so the file is tightly packed BGRA whatever
// the image's row stride, which is what `bgra:` with `-size` expects.
void WriteRawBgra(const platform::Image& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int y = 0; y < image.Height(); ++y)
    out.write(reinterpret_cast<const char*>(image.Row(y)), static_cast<std::streamsize>(image.Width()) * 4);
}

void BM_GifEncodePhotoLike2000(benchmark::State& state) {
  const int side = 2000;
  const platform::Image image = PhotoLike(side, side, 8);
  const std::string ours = BenchFolder() + "/ours.gif";
  // Every iteration overwrites the same file, so the size read after the loop is that of the last
  // encode.
  for (auto _ : state) benchmark::DoNotOptimize(imaging::SaveImageAsGif(image, ours));
  state.counters["bytes"] = static_cast<double>(fs::file_size(ours));
  if (!HaveCommand("convert")) {
    state.SetLabel("convert missing: no comparison");
    return;
  }
  const std::string raw = BenchFolder() + "/photo.bgra", theirs = BenchFolder() + "/convert.gif";
  WriteRawBgra(image, raw);
  // ImageMagick reads the raw file as `side` × `side` pixels of 8-bit BGRA; the run is timed once,
  // not per iteration.
  const double convertSeconds = TimeCommand("convert -size " + std::to_string(side) + "x" + std::to_string(side) +
                                            " -depth 8 bgra:" + raw + " " + theirs);
  if (convertSeconds < 0) {
    state.SetLabel("convert failed: no comparison");
    return;
  }
  // One more timed run of our own for the ratio, outside the loop.
  const auto start = Clock::now();
  // A single run of our own, so the time ratio compares one encode against one convert rather than
  // the loop's mean.
  imaging::SaveImageAsGif(image, ours);
  const double ourRun = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["convert_s"] = convertSeconds;
  state.counters["time_vs_convert"] = ourRun / convertSeconds;
  state.counters["size_vs_convert"] = static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(theirs));
}
BENCHMARK(BM_GifEncodePhotoLike2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 files of 1 MB: text-like, noisy and constant ones.
const std::string& HundredMegabyteFolder() {
  // Built once per process on first use and shared by both pack benchmarks, the unpack benchmark
  // and tar.
  static const std::string folder = [] {
    const std::string path = BenchFolder() + "/folder";
    fs::create_directory(path);
    std::mt19937 random(2);
    std::vector<char> data(1 << 20);
    for (int i = 0; i < 100; ++i) {
      for (std::size_t k = 0; k < data.size(); ++k) {
        switch (i % 3) {
          // A 21-character phrase repeated, each byte raised by one a quarter of the time: at k =
          // 0 the byte is 's' or 't'.
          case 0: data[k] = "scene data of a page "[k % 21] + static_cast<char>(random() % 4 == 0); break;
          // Uniform random bytes, which no compressor can shrink.
          case 1: data[k] = static_cast<char>(random()); break;
          // Runs of 4096 equal bytes: k / 4096 goes 0 to 255 across the 1 MB file.
          default: data[k] = static_cast<char>(k / 4096); break;
        }
      }
      // The temporary stream is flushed and closed at the end of this statement.
      std::ofstream(path + "/member" + std::to_string(i) + ".bin", std::ios::binary).write(data.data(), data.size());
    }
    return path;
  }();
  return folder;
}

// tar's time for the same folder, once: packing (czf) or unpacking (xzf).
double TarSeconds(bool unpack) {
  // Static, so tar czf runs at most once; it also leaves folder.tgz, which unpacking and the size
  // ratio read.
  static const double packSeconds = HaveCommand("tar") ? TimeCommand("tar czf " + BenchFolder() + "/folder.tgz -C " +
                                                                     HundredMegabyteFolder() + " .")
                                                       : -1.0;
  // Unpacking needs the archive that packing made, so a missing tar or failed pack answers the
  // pack result without trying xzf.
  if (!unpack || packSeconds < 0) return packSeconds;
  static const double unpackSeconds = [] {
    const std::string out = BenchFolder() + "/untar";
    fs::create_directory(out);
    return TimeCommand("tar xzf " + BenchFolder() + "/folder.tgz -C " + out);
  }();
  return unpackSeconds;
}

void ReportAgainstTar(benchmark::State& state, double ourSeconds, bool unpack) {
  const double tar = TarSeconds(unpack);
  // Any non-positive time, a missing tar or a failed command, leaves no counters, only the label.
  if (tar > 0) {
    state.counters[unpack ? "tar_xzf_s" : "tar_czf_s"] = tar;
    state.counters[unpack ? "time_vs_tar_xzf" : "time_vs_tar_czf"] = ourSeconds / tar;
  } else {
    state.SetLabel("tar missing: no comparison");
  }
}

constexpr std::array<std::uint8_t, 8> kCallerBytes = {6, 0, 0, 0, 1, 0, 0, 0};

void BM_Pack100MB(benchmark::State& state) {
  // The benchmark's argument 0 or 1, passed on as the `store` flag.
  const bool store = state.range(0) != 0;
  const std::string& folder = HundredMegabyteFolder();
  const std::string package = BenchFolder() + "/folder.pkg";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (imaging::ArcPackFolderToFile(folder, package, kCallerBytes, store) != 0) state.SkipWithError("packing failed");
    // Only the last iteration's time is kept for the tar ratio, since tar is timed once too.
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(package));
  // Each iteration reads 100 files of 1 << 20 bytes.
  state.SetBytesProcessed(state.iterations() * 100 * (1 << 20));
  ReportAgainstTar(state, seconds, false);
  const std::string tarball = BenchFolder() + "/folder.tgz";
  // folder.tgz exists only once tar czf has run, so the size ratio is skipped without it.
  if (fs::exists(tarball))
    state.counters["size_vs_tar_czf"] =
        static_cast<double>(fs::file_size(package)) / static_cast<double>(fs::file_size(tarball));
}
BENCHMARK(BM_Pack100MB)->Arg(0)->Arg(1)->ArgName("store")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Unpack100MB(benchmark::State& state) {
  const std::string package = BenchFolder() + "/unpack.pkg";
  // The package is made once, untimed, before the loop, with `store` off.
  if (imaging::ArcPackFolderToFile(HundredMegabyteFolder(), package, kCallerBytes, false) != 0) {
    state.SkipWithError("packing failed");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    std::string out;
    const auto start = Clock::now();
    if (imaging::ArcUnpackFile(package, out) != 0) state.SkipWithError("unpacking failed");
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Deleting what was unpacked stays off the benchmark's clock, so each round starts without the
    // last round's output.
    state.PauseTiming();
    imaging::ArcDeleteFolder(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * 100 * (1 << 20));
  ReportAgainstTar(state, seconds, true);
}
BENCHMARK(BM_Unpack100MB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
