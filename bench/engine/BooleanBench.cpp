// The union of two overlapping 50 000-face spheres, against CGAL's
// corefinement union of the same two solids in the same run (B moved by
// the transform our boolean used, jitter included): both times, their
// ratio and both volumes. And thirty such unions in a row in one process,
// the first from emptied element pools: the last against the first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "cgal/CgalReference.h"
#include "engine/core/EngRandom.h"
#include "engine/mesh/ElementPool.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/modeling/MBoolean.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// A sphere of radius 1 about `centre` from the mesh's own primitive.
MMeshObj* SphereAt(const PointRecord& centre, int n) {
  auto* mesh = new MMeshObj();
  mesh->MakeSphere({centre.x - 1, centre.y - 1, centre.z + 1}, {centre.x + 1, centre.y + 1, centre.z - 1}, 0, n);
  mesh->Checkpoint(false);
  return mesh;
}

double VolumeOf(const MMeshObj& mesh) {
  double six = 0;
  for (const MFace* face : mesh.faces) {
    MVertex* c[3];
    face->GetVertices(c);
    const PointRecord &a = c[0]->position, &b = c[1]->position, &d = c[2]->position;
    six += a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) + a.z * (b.x * d.y - b.y * d.x);
  }
  return six / 6;
}

void BM_UnionOfTwoSpheres(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double ours = 0, theirs = 0, ourVolume = 0, theirVolume = 0, faces = 0;
  for (auto _ : state) {
    EngSeedRandom(1);
    MMeshObj* a = SphereAt({0, 0, 0}, n);
    MMeshObj* b = SphereAt({0.6, 0.35, 0.2}, n);
    faces = static_cast<double>(a->faces.count);
    const cgaltest::SurfaceMesh surfaceA = cgaltest::SurfaceOf(*a, cgaltest::IdentityMatrix());
    const std::unique_ptr<MMeshObj> copyB(static_cast<MMeshObj*>(b->Clone()));
    MatrixRecord identity;
    MUtilIdentity(identity);
    MBoolean boolean;
    const Clock::time_point t0 = Clock::now();
    std::unique_ptr<MMeshObj> r(boolean.Combine(a, b, identity, identity, MBoolean::kUnion));
    const Clock::time_point t1 = Clock::now();
    if (r == nullptr) {
      state.SkipWithError("the union failed");
      EngContext().ClearFailure();
      break;
    }
    const cgaltest::SurfaceMesh surfaceB = cgaltest::SurfaceOf(*copyB, boolean.GetBToATransform());
    const Clock::time_point t2 = Clock::now();
    theirVolume = cgaltest::ReferenceVolume(surfaceA, surfaceB, cgaltest::Operation::kUnion);
    const Clock::time_point t3 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t2, t3);
    ourVolume = VolumeOf(*r);
  }
  state.counters["faces_each"] = faces;
  state.counters["ours_s"] = benchmark::Counter(ours, benchmark::Counter::kAvgIterations);
  state.counters["cgal_s"] = benchmark::Counter(theirs, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["our_volume"] = ourVolume;
  state.counters["cgal_volume"] = theirVolume;
}
BENCHMARK(BM_UnionOfTwoSpheres)->Arg(225)->Unit(benchmark::kMillisecond)->Iterations(3);

// Thirty unions in a row, each of the same two new spheres and its answer
// freed before the next, as a modeller works on in one session: the first
// in element pools emptied as in a fresh process (every block given back),
// each later one in the pools the ones before left. Reported: the first,
// second and last union's time, the last over the first (`last_vs_first`:
// at most 1.2 is the aim) and the median of the last five over the median
// of the second to the sixth (`late_vs_early`: the first one's fresh pages
// aside, and steadier on a loaded machine).
void BM_ThirtyUnionsInOneProcess(benchmark::State& state) {
  constexpr int kUnions = 30;
  std::vector<double> seconds;
  for (auto _ : state) {
    EngKeepFreedPoolBlocks(0);
    EngKeepFreedPoolBlocks(std::size_t{64} << 20);
    seconds.clear();
    for (int k = 0; k < kUnions; ++k) {
      EngSeedRandom(1);
      MMeshObj* a = SphereAt({0, 0, 0}, 225);
      MMeshObj* b = SphereAt({0.6, 0.35, 0.2}, 225);
      MatrixRecord identity;
      MUtilIdentity(identity);
      MBoolean boolean;
      const Clock::time_point t0 = Clock::now();
      std::unique_ptr<MMeshObj> r(boolean.Combine(a, b, identity, identity, MBoolean::kUnion));
      seconds.push_back(Seconds(t0, Clock::now()));
      if (r == nullptr) {
        state.SkipWithError("a union failed");
        EngContext().ClearFailure();
        return;
      }
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double early = median({seconds.begin() + 1, seconds.begin() + 6});
  const double late = median({seconds.end() - 5, seconds.end()});
  state.counters["first_s"] = seconds.front();
  state.counters["second_s"] = seconds[1];
  state.counters["last_s"] = seconds.back();
  state.counters["last_vs_first"] = seconds.back() / seconds.front();
  state.counters["late_vs_early"] = late / early;
}
BENCHMARK(BM_ThirtyUnionsInOneProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
