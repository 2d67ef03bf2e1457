// Faces in loops over rings of many coincident vertices: a ladder of free
// lines whose cells each hold a stack of coincident triangles on twins of
// three corners, as faces made again and again in one ring leave them (one
// sequence left 241 twins in a ring, and the next search took 64 s). The
// search steps to each ring once and looks a large ring up sorted, so the
// time per line grows with the size of a ring, not with its square or cube.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/EngRuntime.h"
#include "engine/mesh/MMeshObj.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kRungs = 12;

// kRungs rungs of free lines one apart; every cell a stack of `twins`
// triangles on twins of its lower corners and its upper right one.
std::unique_ptr<MMeshObj> StackedLadder(int twins) {
  auto mesh = std::make_unique<MMeshObj>();
  MShader* shader = mesh->AddShader();
  std::vector<MVertex*> v;
  for (int i = 0; i < kRungs; ++i) {
    v.push_back(mesh->AddVertex({static_cast<double>(i), 0, 0}));
    v.push_back(mesh->AddVertex({static_cast<double>(i), 1, 0}));
  }
  for (int i = 0; i < kRungs; ++i) {
    mesh->AddLineBetween(v[2 * i], v[2 * i + 1]);
    if (i + 1 == kRungs) continue;
    mesh->AddLineBetween(v[2 * i], v[2 * i + 2]);
    mesh->AddLineBetween(v[2 * i + 1], v[2 * i + 3]);
    for (int k = 0; k < twins; ++k)
      mesh->AddFace(mesh->AddVertexCopy(v[2 * i]), mesh->AddVertexCopy(v[2 * i + 2]),
                    mesh->AddVertexCopy(v[2 * i + 3]), shader);
  }
  mesh->Checkpoint(true);
  return mesh;
}

void BM_FacesInLoopsOverCoincidentRings(benchmark::State& state) {
  const int twins = static_cast<int>(state.range(0));
  double seconds = 0;
  int lines = 0, faces = 0;
  for (auto _ : state) {
    std::unique_ptr<MMeshObj> mesh = StackedLadder(twins);
    lines = mesh->lines.Length();
    const Clock::time_point start = Clock::now();
    mesh->MakeFacesInLoopsAll();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    faces = mesh->faces.Length();
    if (EngContext().failState != kEngFailNone) state.SkipWithError("the search failed");
    EngContext().ClearFailure();
  }
  state.counters["ring"] = 2.0 * twins + 1;
  state.counters["lines"] = lines;
  state.counters["faces_after"] = faces;
  state.counters["us_per_line"] = seconds / static_cast<double>(state.iterations()) / lines * 1e6;
}
// Twins per cell: the rings at the ladder's middle hold 2n + 1 members (n = 120 makes the 241 of the sequence).
BENCHMARK(BM_FacesInLoopsOverCoincidentRings)->Arg(4)->Arg(30)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace
