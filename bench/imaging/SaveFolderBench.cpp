// A page's save into a folder where others put 200,000 names of the save's
// temporaries' form, beside the same save into an empty folder, the two in
// turn each iteration: a save looks at what its own killed saves recorded,
// never through the folder, so the names cost it nothing (planted_vs_empty
// near 1). Run it under taskset -c X,Y.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "platform/files/File.h"

namespace {

constexpr int kPlantedNames = 200000;

class Folder {
 public:
  explicit Folder(int planted) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pennet-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    for (int i = 0; i < planted && !path_.empty(); ++i) {
      const std::string name = path_ + "/.planted.z4g." + std::to_string(100000 + i) + ".tmp";
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One page's save as the program makes it: its members written straight
// into the package, the package put in place.
double SaveMs(const std::string& folder) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<imaging::ArcMember> members;
  members.push_back(imaging::ArcBytesMember("sdoc.Z4G", std::string(4096, 'p')));
  members.push_back(imaging::ArcBytesMember("thumb1.txt", "a page"));
  const int packed = imaging::ArcPackMembersToFile(folder + "/page.z4g", std::move(members),
                                                   std::array<std::uint8_t, 8>{6, 0, 0, 0, 1, 0, 0, 0}, false);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return packed == 0 ? ms : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SaveBesidePlantedNames(benchmark::State& state) {
  const Folder empty(0), planted(kPlantedNames);
  std::vector<double> emptyMs, plantedMs;
  bool first = true;
  for (auto _ : state) {
    // The order alternates, so neither side always follows the other.
    const double a = first ? SaveMs(empty.Path()) : SaveMs(planted.Path());
    const double b = first ? SaveMs(planted.Path()) : SaveMs(empty.Path());
    (first ? emptyMs : plantedMs).push_back(a);
    (first ? plantedMs : emptyMs).push_back(b);
    first = !first;
    if (a < 0 || b < 0) state.SkipWithError("a save failed");
  }
  state.counters["empty_ms"] = Median(emptyMs);
  state.counters["planted_ms"] = Median(plantedMs);
  state.counters["planted_vs_empty"] = Median(plantedMs) / std::max(Median(emptyMs), 1e-9);
}
BENCHMARK(BM_SaveBesidePlantedNames)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
