// Start-up of the program to its main window shown and painted (its
// library bar lists its folders right after that first paint, outside the
// time), against a minimal Qt main window with a dock and a filled tree,
// once as a plain Qt program and once linked with the program's libraries
// (Qt's modules and the rest the program links; OSMesa is loaded later):
// the difference between those two is what loading the libraries costs, the
// rest is the program's own work. Each program runs as a new process with
// private settings and runtime folders and writes the time it was shown
// (src/app/StartupProbe.h); a start is from just before the process is
// made to that point. The three run in turn each round, after one untimed
// round; the counters are medians over the rounds:
//
//   pennet_ms, minimal_ms, linked_ms      each start
//   vs_minimal, vs_linked                 the program's start over each
//   vs_minimal_min, vs_minimal_max, ...   the least and largest round's ratio
//   pennet_peak_mb, minimal_peak_mb, ...  peak resident memory when shown
//
// QT_QPA_PLATFORM is handed on (offscreen when unset). For CI's size:
//   LP_NUM_THREADS=2 taskset -c X,Y build/bench/app_startup_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FreshProcess.h"

namespace {

struct Shown {
  double ms = -1;
  double peakMb = -1;
};

// Runs `program` with the probe armed; the time from the spawn to its
// window shown, or -1 when it did not say.
Shown RunToShown(const std::string& program, const std::string& home) {
  std::vector<std::string> settings =
      bench::EnvironmentWithout({"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "QT_QPA_PLATFORM"});
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  settings.push_back(std::string("QT_QPA_PLATFORM=") + (platform != nullptr ? platform : "offscreen"));
  settings.push_back("XDG_RUNTIME_DIR=" + home + "/runtime");
  settings.push_back("XDG_CONFIG_HOME=" + home + "/config");
  settings.push_back("PENNET_STARTUP_PROBE=1");
  long long start = 0;
  const std::optional<std::string> text = bench::RunAndRead({program}, settings, &start);
  if (!text) return {};
  long long shown = 0;
  long peakKb = 0;
  const std::size_t at = text->find("shown ");
  if (at == std::string::npos || std::sscanf(text->c_str() + at, "shown %lld %ld", &shown, &peakKb) != 2) return {};
  return {static_cast<double>(shown - start) / 1e6, static_cast<double>(peakKb) / 1024.0};
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_StartupAgainstMinimalWindow(benchmark::State& state) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("pennet-startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "runtime");
  std::filesystem::create_directories(home / "config");
  chmod((home / "runtime").c_str(), 0700);
  const std::array<std::string, 3> programs = {PENNET_PROGRAM, MINIMAL_WINDOW, MINIMAL_WINDOW_LINKED};
  std::array<std::vector<double>, 3> ms, peak;
  std::vector<double> vsMinimal, vsLinked;
  for (const std::string& program : programs) RunToShown(program, home.string());  // untimed
  int round = 0;
  for (auto _ : state) {
    std::array<Shown, 3> shown;
    // Each round starts with another of the three.
    for (int k = 0; k < 3; ++k) {
      const int i = (k + round) % 3;
      shown[static_cast<std::size_t>(i)] = RunToShown(programs[static_cast<std::size_t>(i)], home.string());
    }
    ++round;
    for (const Shown& s : shown)
      if (s.ms < 0) {
        state.SkipWithError("a program did not show its window");
        std::filesystem::remove_all(home);
        return;
      }
    for (std::size_t i = 0; i < 3; ++i) {
      ms[i].push_back(shown[i].ms);
      peak[i].push_back(shown[i].peakMb);
    }
    vsMinimal.push_back(shown[0].ms / shown[1].ms);
    vsLinked.push_back(shown[0].ms / shown[2].ms);
  }
  std::filesystem::remove_all(home);
  state.counters["pennet_ms"] = Median(ms[0]);
  state.counters["minimal_ms"] = Median(ms[1]);
  state.counters["linked_ms"] = Median(ms[2]);
  state.counters["vs_minimal"] = Median(vsMinimal);
  state.counters["vs_linked"] = Median(vsLinked);
  // A loaded machine moves single rounds far: the spread says how far.
  state.counters["vs_minimal_min"] = *std::min_element(vsMinimal.begin(), vsMinimal.end());
  state.counters["vs_minimal_max"] = *std::max_element(vsMinimal.begin(), vsMinimal.end());
  state.counters["vs_linked_min"] = *std::min_element(vsLinked.begin(), vsLinked.end());
  state.counters["vs_linked_max"] = *std::max_element(vsLinked.begin(), vsLinked.end());
  state.counters["pennet_peak_mb"] = Median(peak[0]);
  state.counters["minimal_peak_mb"] = Median(peak[1]);
  state.counters["linked_peak_mb"] = Median(peak[2]);
}
BENCHMARK(BM_StartupAgainstMinimalWindow)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
