// A page of large pictures saved as the program saves it now (every member
// made straight into the one temporary in the page's folder) beside the
// same page saved as the program saved it before (the members written into
// a folder of the process's own under the temporary folder first, then
// packed into the page), in one process on the page's two worker threads,
// the two in turn each round, their order alternating, the allocator
// trimmed and the kernel's peak counter reset before each. The page's
// folder lies on the disk the benchmark runs from; the temporary folder on
// a file system in memory (a tmpfs mounted for the run where the program
// runs as root, else /dev/shm), as many systems' /tmp is.
//
// Counters: each side's seconds (`before_s`, `now_s`, medians) and the
// median of the rounds' ratios (`now_vs_before`: at most 1), each side's
// peak resident memory above what the process held before it
// (`before_peak_MB`, `now_peak_MB`, `now_vs_before_peak`), and the most the
// temporary folder's file system held during each side's save
// (`before_tmp_MB`, `now_tmp_MB`: the saved page's size before, nothing
// now), with the page's size (`page_MB`). BM_FourLargePictures: four photo
// pictures of 6000 x 4000 (384 MB of pixels); BM_GigabytePage: four noisy
// pictures of 8192 x 10240 whose page comes to a gigabyte.
// BM_FourLargePicturesReadBack: the four photos' page saved with its file
// read back whole beside the save reading back its first bytes alone. Run it under
// `taskset -c 0,1`.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "page/PageBenchSupport.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/HeadReadBack.h"
#include "platform/process/Parallel.h"

namespace {

// A folder made for the run and removed with it.
class RunFolder {
 public:
  explicit RunFolder(const std::string& pattern) {
    std::string path = pattern + "XXXXXX";
    if (::mkdtemp(path.data()) != nullptr) path_ = path;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The temporary folder on a file system in memory for the run: a tmpfs of
// its own where it may be mounted, else a folder in /dev/shm.
class TemporaryFolderInMemory {
 public:
  TemporaryFolderInMemory() : folder_("/tmp/pennet-save-bench-tmp-") {
    mounted_ = !folder_.Path().empty() && ::geteuid() == 0 &&
               ::mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, "size=4g,mode=1777") == 0;
    path_ = mounted_ ? folder_.Path() : std::string("/dev/shm");
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~TemporaryFolderInMemory() {
    platform::RemoveOwnTempFolders();
    if (mounted_) ::umount2(folder_.Path().c_str(), MNT_DETACH);
  }
  TemporaryFolderInMemory(const TemporaryFolderInMemory&) = delete;
  TemporaryFolderInMemory& operator=(const TemporaryFolderInMemory&) = delete;
  // The bytes its file system holds now.
  double UsedMegabytes() const {
    struct statvfs status {};
    if (::statvfs(path_.c_str(), &status) != 0) return 0;
    return static_cast<double>(status.f_blocks - status.f_bfree) * static_cast<double>(status.f_frsize) / (1 << 20);
  }

 private:
  RunFolder folder_;
  std::string path_;
  bool mounted_ = false;
};

// Follows the most the folder's file system holds while it lives.
class HeldSampler {
 public:
  explicit HeldSampler(const TemporaryFolderInMemory& folder)
      : folder_(folder), base_(folder.UsedMegabytes()), thread_([this] {
          while (!stop_.load()) {
            most_ = std::max(most_.load(), folder_.UsedMegabytes() - base_);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  double Stop() {
    stop_ = true;
    thread_.join();
    return std::max(most_.load(), folder_.UsedMegabytes() - base_);
  }

 private:
  const TemporaryFolderInMemory& folder_;
  double base_;
  std::atomic<bool> stop_{false};
  std::atomic<double> most_{0};
  std::thread thread_;
};

// Colour fields with noise of up to `noise` levels either way, smooth where
// the noise is small, like a photograph; 32 bits with alpha, opaque.
std::unique_ptr<platform::Image> Picture(int width, int height, int noise, unsigned seed) {
  auto image = std::make_unique<platform::Image>(width, height, 32, true);
  std::mt19937 random(seed);
  std::vector<std::uint8_t> across(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) across[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 97.0));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->Row(y);
    const int down = static_cast<int>(110 * std::cos(y / 131.0));
    for (int x = 0; x < width; ++x) {
      const int level = static_cast<int>(random() % static_cast<unsigned>(2 * noise + 1)) - noise;
      const auto at = static_cast<std::size_t>(x) * 4;
      row[at] = static_cast<std::uint8_t>(std::clamp(across[static_cast<std::size_t>(x)] + level, 0, 255));
      row[at + 1] = static_cast<std::uint8_t>(std::clamp(128 + down + level, 0, 255));
      row[at + 2] = static_cast<std::uint8_t>(std::clamp((x ^ y) % 256 + level, 0, 255));
      row[at + 3] = 255;
    }
  }
  return image;
}

std::unique_ptr<page::SDoc> PageOfPictures(int width, int height, int noise) {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(2000, 2000);
  doc->thumbText1 = "a page";
  for (int i = 0; i < 4; ++i) {
    auto picture = std::make_unique<page::SFigPic>();
    if (picture->SetPicture(Picture(width, height, noise, 1 + static_cast<unsigned>(i)), false, true) < 0) return nullptr;
    pagebench::Add(*doc, std::move(picture), 500.0 + 250 * i, 1000, 400, 300);
  }
  return doc;
}

// The save as it was: the members into a folder of the process's own (in
// the temporary folder), packed into the page, the folder removed.
int SaveAsBefore(const page::SDoc& doc, const std::string& path) {
  std::string work;
  if (!platform::MakeTempFolder("CRV", work)) return -9;
  int rc = imaging::ArcWriteThumbnailFiles(work, doc.thumbText1, doc.thumbText2, doc.thumbImage);
  if (rc == 0) {
    try {
      page::WritePageFolder(doc, work);
      rc = imaging::ArcPackFolderToFile(work, path, page::kPageCallerBytes, false);
    } catch (const page::PnFileError& error) {
      rc = error.Code();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return rc;
}

struct Side {
  std::vector<double> seconds, peaks, held;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One side's save, timed, its peak memory and what the temporary folder
// held during it noted.
bool Measure(const TemporaryFolderInMemory& tmp, const std::function<int()>& save, Side& side) {
  ::malloc_trim(0);
  const double resident = pagebench::ResidentMegabytes();
  pagebench::ResetPeakMemory();
  HeldSampler sampler(tmp);
  const auto start = std::chrono::steady_clock::now();
  const int rc = save();
  side.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  side.held.push_back(sampler.Stop());
  side.peaks.push_back(pagebench::PeakMegabytes() - resident);
  return rc == 0;
}

void SaveSideBySide(benchmark::State& state, int width, int height, int noise) {
  const int kept = platform::WorkerThreads();
  platform::SetWorkerThreads(2);
  const TemporaryFolderInMemory tmp;
  const RunFolder pages((std::filesystem::current_path() / "pennet-save-bench-").string());
  const std::unique_ptr<page::SDoc> doc = PageOfPictures(width, height, noise);
  if (!doc || pages.Path().empty()) {
    state.SkipWithError("the page could not be made");
    return;
  }
  const std::string before = pages.Path() + "/before.z4g", now = pages.Path() + "/now.z4g";
  Side old, current;
  std::vector<double> ratios;
  bool first = true;
  for (auto _ : state) {
    bool saved = true;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == first)
        saved = Measure(tmp, [&] { return SaveAsBefore(*doc, before); }, old) && saved;
      else
        saved = Measure(tmp, [&] { return page::SaveSDoc(*doc, now); }, current) && saved;
    }
    first = !first;
    if (!saved) {
      state.SkipWithError("a save failed");
      break;
    }
    ratios.push_back(current.seconds.back() / old.seconds.back());
  }
  state.counters["before_s"] = Median(old.seconds);
  state.counters["now_s"] = Median(current.seconds);
  state.counters["now_vs_before"] = Median(ratios);
  state.counters["before_peak_MB"] = Median(old.peaks);
  state.counters["now_peak_MB"] = Median(current.peaks);
  state.counters["now_vs_before_peak"] = Median(current.peaks) / std::max(Median(old.peaks), 1e-9);
  state.counters["before_tmp_MB"] = Median(old.held);
  state.counters["now_tmp_MB"] = Median(current.held);
  state.counters["page_MB"] = static_cast<double>(std::filesystem::file_size(now)) / (1 << 20);
  platform::SetWorkerThreads(kept);
}

void BM_FourLargePictures(benchmark::State& state) { SaveSideBySide(state, 6000, 4000, 6); }
BENCHMARK(BM_FourLargePictures)->Iterations(4)->Unit(benchmark::kSecond)->UseRealTime();

// The page saved as the program saves it, its file read back whole from
// the disk once flushed (`whole_s`), beside the same save reading back its
// first 16 bytes only, as it did before (`head_s`), in turn each round,
// their order alternating: what the read-back costs (`whole_vs_head`, the
// median of the rounds' ratios).
void SaveWithAndWithoutReadBack(benchmark::State& state, int width, int height, int noise) {
  const int kept = platform::WorkerThreads();
  platform::SetWorkerThreads(2);
  const RunFolder pages((std::filesystem::current_path() / "pennet-save-bench-").string());
  const std::unique_ptr<page::SDoc> doc = PageOfPictures(width, height, noise);
  if (!doc || pages.Path().empty()) {
    state.SkipWithError("the page could not be made");
    return;
  }
  const std::string path = pages.Path() + "/page.z4g";
  std::vector<double> whole, head, ratios;
  bool first = true;
  const auto timed = [&](bool readWhole, std::vector<double>& seconds) {
    const bool was = platform::detail::SetWholeReadBack(readWhole);
    const auto start = std::chrono::steady_clock::now();
    const int rc = page::SaveSDoc(*doc, path);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    platform::detail::SetWholeReadBack(was);
    return rc == 0;
  };
  for (auto _ : state) {
    bool saved = true;
    for (int turn = 0; turn < 2; ++turn) saved = timed((turn == 0) == first, (turn == 0) == first ? whole : head) && saved;
    first = !first;
    if (!saved) {
      state.SkipWithError("a save failed");
      break;
    }
    ratios.push_back(whole.back() / head.back());
  }
  state.counters["whole_s"] = Median(whole);
  state.counters["head_s"] = Median(head);
  state.counters["whole_vs_head"] = Median(ratios);
  state.counters["page_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  platform::SetWorkerThreads(kept);
}

void BM_FourLargePicturesReadBack(benchmark::State& state) { SaveWithAndWithoutReadBack(state, 6000, 4000, 6); }
BENCHMARK(BM_FourLargePicturesReadBack)->Iterations(4)->Unit(benchmark::kSecond)->UseRealTime();

void BM_GigabytePage(benchmark::State& state) { SaveSideBySide(state, 8192, 10240, 127); }
BENCHMARK(BM_GigabytePage)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
