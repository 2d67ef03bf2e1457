// Polygon reduction of a 200 000-face sphere to a tenth, against
// meshoptimizer's simplifier to the same face count in the same run (ours
// includes saving the mesh for undo): the median round's time ratio with
// the spread, and both surfaces' distances from the true sphere. Both sides
// get the same memory (SameMemory.h: huge pages asked for on both, no
// prefaulting on either), read twice: "fresh", the free pages given back
// before either side runs, and "written", both in heap pages written in an
// earlier untimed round (the headline: the work itself). The written
// reading also times the least work of ours, untimed by the benchmark
// itself: the same reduction without the undo saves, and its cost walk
// alone, with ours against each.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "engine/SameMemory.h"
#include "engine/mesh/ElementPool.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/modeling/CostSort.h"
#include "meshopt/MeshoptReference.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Gives every free page back: each side starts from fresh memory.
void ReturnFreeMemory() {
  EngCompactElementPools();
  ::malloc_trim(0);
}

// The sphere as both sides reduce it, built in empty pools.
std::unique_ptr<MMeshObj> Sphere(int segments) {
  EngCompactElementPools();
  auto mesh = std::make_unique<MMeshObj>();
  // The box's half-diagonal is the radius: a unit sphere.
  mesh->MakeSphere({-1, -1, 1}, {1, 1, -1}, 0, segments);
  return mesh;
}

// The least work of our reduction, on the same sphere in the same memory:
// the same reduction with nothing saved for undo (without a checkpoint
// every element is new to the step), and its first pass's cost walk alone
// (every line's cost from the flatness at its ends, sorted).
struct LeastWork {
  double unsaved = 0;
  double costWalk = 0;
};

LeastWork TimeLeastWork(int segments) {
  LeastWork least;
  {
    const std::unique_ptr<MMeshObj> mesh = Sphere(segments);
    const Clock::time_point t0 = Clock::now();
    mesh->ReduceAll(0.1);
    least.unsaved = Seconds(t0, Clock::now());
  }
  const std::unique_ptr<MMeshObj> mesh = Sphere(segments);
  PtrArray lines;
  SortEntryArray entries, scratch;
  FaceNormalCache normals;
  if (!lines.Reserve(mesh->lines.count) || !entries.Reserve(mesh->lines.count) ||
      !normals.Reserve(mesh->faces.count))
    return least;
  for (MLine* line : mesh->lines) lines.Add(line);
  const Clock::time_point t0 = Clock::now();
  mesh->CollectCollapseCosts(lines, nullptr, entries, normals);
  SortByCostThenPlace(entries, &scratch);
  least.costWalk = Seconds(t0, Clock::now());
  return least;
}

void ReduceToATenth(benchmark::State& state, bool fresh) {
  double unsaved = 0, costWalk = 0;
  double ours = 0, theirs = 0, ourWorst = 0, theirWorst = 0, ourMean = 0, theirMean = 0, faces = 0, kept = 0,
         theirKept = 0;
  std::vector<double> ratios;
  const auto giveBack = [fresh] {
    if (fresh) ReturnFreeMemory();
  };
  // One untimed round first; for "written" it leaves both sides' pages
  // with the heap.
  for (int round = -1; round < 0 || state.KeepRunning(); ++round) {
    if (round >= 0) state.PauseTiming();
    // The sphere laid out as a mesh built in empty pools in both readings
    // (built into the slots a freed mesh left, its elements would lie in
    // the order they were freed); its pages are written as it is built.
    auto mesh = Sphere(static_cast<int>(state.range(0)));
    const meshopttest::TriangleSoup before = meshopttest::SoupOf(*mesh);
    faces = static_cast<double>(before.Faces());
    mesh->Checkpoint(true);
    giveBack();
    const Clock::time_point t0 = Clock::now();
    mesh->ReduceAll(0.1);
    const Clock::time_point t1 = Clock::now();
    if (EngContext().failState != kEngFailNone) state.SkipWithError("the reduction failed");
    const meshopttest::TriangleSoup reduced = meshopttest::SoupOf(*mesh);
    kept = static_cast<double>(reduced.Faces());
    mesh.reset();
    giveBack();
    // Their timed part is the simplifier and the index block it fills, as
    // ours is the reduction alone; the output soup's positions are copied
    // after.
    const Clock::time_point t2 = Clock::now();
    std::vector<unsigned int> indices(before.indices.size());
    indices.resize(meshopt_simplify(indices.data(), before.indices.data(), before.indices.size(),
                                    before.positions.data(), before.positions.size() / 3, 3 * sizeof(float),
                                    3 * reduced.Faces(), 1.0f, 0, nullptr));
    const Clock::time_point t3 = Clock::now();
    const meshopttest::TriangleSoup reference{before.positions, std::move(indices)};
    theirKept = static_cast<double>(reference.Faces());
    if (round < 0) continue;
    ours += Seconds(t0, t1);
    theirs += Seconds(t2, t3);
    ratios.push_back(Seconds(t0, t1) / Seconds(t2, t3));
    const meshopttest::SphereError a = meshopttest::DistanceFromSphere(reduced, 1);
    const meshopttest::SphereError b = meshopttest::DistanceFromSphere(reference, 1);
    ourWorst = a.worst;
    theirWorst = b.worst;
    ourMean = a.mean;
    theirMean = b.mean;
    if (!fresh) {
      const LeastWork least = TimeLeastWork(static_cast<int>(state.range(0)));
      unsaved += least.unsaved;
      costWalk += least.costWalk;
    }
    state.ResumeTiming();
  }
  const double rounds = static_cast<double>(state.iterations());
  std::sort(ratios.begin(), ratios.end());
  state.SetLabel(fresh ? "fresh memory, both sides" : "written memory, both sides (headline)");
  state.counters["same_allocator"] = bench::SameAllocatorSettings();
  state.counters["faces"] = faces;
  state.counters["faces_kept"] = kept;
  state.counters["faces_kept_meshopt"] = theirKept;
  state.counters["ours_s"] = ours / rounds;
  state.counters["meshopt_s"] = theirs / rounds;
  state.counters["time_ratio"] = ratios[ratios.size() / 2];
  state.counters["time_ratio_lowest"] = ratios.front();
  state.counters["time_ratio_highest"] = ratios.back();
  if (!fresh) {
    // The least work ours needs (see TimeLeastWork) and ours against it.
    state.counters["unsaved_s"] = unsaved / rounds;
    state.counters["cost_walk_s"] = costWalk / rounds;
    state.counters["ours_vs_unsaved"] = ours / unsaved;
    state.counters["ours_vs_cost_walk"] = ours / costWalk;
    state.counters["cost_walk_vs_meshopt"] = costWalk / theirs;
  }
  state.counters["worst_error_ratio"] = ourWorst / theirWorst;
  state.counters["mean_error_ratio"] = ourMean / theirMean;
}
// 448 segments make about 200 000 triangles. One round is noisy on a
// shared machine: nine give the median and the spread.
void BM_ReduceToATenth(benchmark::State& state) { ReduceToATenth(state, true); }
BENCHMARK(BM_ReduceToATenth)->Arg(448)->Iterations(9)->Unit(benchmark::kMillisecond);
// The heap keeps what is freed from here on: last in the program.
void BM_ReduceToATenthWritten(benchmark::State& state) {
  bench::KeepFreedMemory();
  ReduceToATenth(state, false);
}
BENCHMARK(BM_ReduceToATenthWritten)->Arg(448)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
