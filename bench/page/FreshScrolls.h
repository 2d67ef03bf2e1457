#pragma once
// A comparison of window drawings (WindowSides.h) run again as a new
// process, round after round: what a page's first scrolls cost a window
// opened in a process whose memory no drawing has touched, where each page
// of memory first written is mapped and zeroed by the system, as a user
// meets them. Each round is one run of the row (both sides in turn, from
// their first drawings); the counters are the rounds' spread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "Spread.h"

namespace pagebench {

// The value of the counter `name` in the JSON report of a run of one
// benchmark; not a number when there is none.
inline double CounterIn(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + at + key.size(), nullptr);
}

// Runs the row `row` of this program (a Compare) in a new process once
// each iteration. Counters over the rounds: the median of each round's
// median ratio (`ratio`, with `ratio_min` and `ratio_max` the least and
// largest round), the same of the processor times' ratios (`cpu_ratio`),
// the median of each round's slowest draw against the one beside it
// (`worst`), and what b's draws took more than a's (`b_more_MB`, with
// `b_more_MB_max`).
inline void CompareInFreshProcesses(benchmark::State& state, const std::string& row) {
  state.SetLabel(row);
  std::vector<double> ratio, cpu, worst, more;
  for (auto _ : state) {
    const std::optional<std::string> json = bench::RunAndRead(
        {"/proc/self/exe", "--benchmark_filter=^" + row + "/", "--benchmark_format=json"}, bench::EnvironmentWithout({}));
    const std::string report = json.value_or("");
    const double r = CounterIn(report, "ratio_median"), c = CounterIn(report, "cpu_ratio_median");
    const double w = CounterIn(report, "ratio_max"), m = CounterIn(report, "b_more_MB");
    if (std::isnan(r) || std::isnan(c) || std::isnan(w) || std::isnan(m)) {
      state.SkipWithError("the row did not run in a new process");
      return;
    }
    ratio.push_back(r), cpu.push_back(c), worst.push_back(w), more.push_back(m);
  }
  const bench::Spread rs = bench::SpreadOf(ratio), cs = bench::SpreadOf(cpu), ms = bench::SpreadOf(more);
  state.counters["ratio"] = rs.median;
  state.counters["ratio_min"] = rs.min;
  state.counters["ratio_max"] = rs.max;
  state.counters["cpu_ratio"] = cs.median;
  state.counters["cpu_ratio_max"] = cs.max;
  state.counters["worst"] = bench::SpreadOf(worst).median;
  state.counters["b_more_MB"] = ms.median;
  state.counters["b_more_MB_max"] = ms.max;
}

}  // namespace pagebench
