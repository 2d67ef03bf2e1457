// The winged-edge mesh against OpenMesh's triangle mesh, in one process:
// the same sphere-like grid as MeshBench.cpp built through each one's
// face-adding call, the two in turn every round, single-threaded. Both sides
// get the same memory (SameMemory.h: huge pages asked for on both, no
// prefaulting on either):
//   fresh:  both from memory the process gives back before each side runs
//           (the element pools compacted, the heap's free pages returned),
//           so each pays the first touch of every page it fills;
//   reused: both into memory they wrote in an earlier round (the pools keep
//           their blocks, OpenMesh's mesh keeps its arrays' reservation,
//           the heap keeps what is freed): the headline, the work itself.
// Reported: each side's build time per face and their ratio (ours over
// OpenMesh's, the median round's), and the bytes per face each holds: the
// resident growth of a fresh build, and ours split by where it goes: the
// vertices', lines' and faces' own fields, the faces' corner blocks (texture
// coordinates, corner normals), the pools' slack (block heads, free slots,
// chunk room not cut into blocks) and the rest of the growth (side tables:
// the mesh's own arrays and the heap, and for a small mesh mostly the rest
// of each pool's newest huge page, resident once a block of it is written:
// at most 2 MiB a pool in a process, whatever its meshes), and the resident
// growths' ratio (`rss_ratio`, ours over theirs).
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/SameMemory.h"
#include "engine/SphereGrid.h"
#include "engine/mesh/ElementPool.h"
#include "engine/mesh/MMeshObj.h"

namespace {

using namespace engine;
using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Gives every free page back: the next build starts from fresh memory.
void ReturnFreeMemory() {
  EngCompactElementPools();
  ::malloc_trim(0);
}

struct Build {
  double seconds = 0;
  double residentGrowth = 0;
};

// Where the bytes of the pools go, for the mesh alive in them.
struct PoolBytes {
  double vertices = 0, lines = 0, faces = 0, corners = 0, slack = 0, total = 0;
};

PoolBytes MeasurePools() {
  PoolBytes b;
  const auto own = [](ElementPool& pool, std::size_t size) { return static_cast<double>(pool.SlotsInUse()) * size; };
  b.vertices = own(VertexPool(), sizeof(MVertex));
  b.lines = own(LinePool(), sizeof(MLine));
  b.faces = own(FacePool(), sizeof(MFace));
  b.corners = own(FaceUVPool(), sizeof(MFaceUV)) + own(FaceNormalsPool(), sizeof(MFaceNormals));
  for (ElementPool* pool : {&VertexPool(), &LinePool(), &FacePool(), &FaceUVPool(), &FaceNormalsPool()})
    b.total += static_cast<double>(pool->ChunkBytesHeld());
  b.slack = b.total - b.vertices - b.lines - b.faces - b.corners;
  return b;
}

Build BuildOurs(const bench::SphereGrid& grid, std::vector<MVertex*>& v, std::unique_ptr<MMeshObj>& mesh) {
  Build b;
  const double before = bench::ResidentBytes();
  const Clock::time_point start = Clock::now();
  mesh = std::make_unique<MMeshObj>();
  MShader* shader = mesh->AddShader();
  for (size_t i = 0; i < grid.points.size(); ++i)
    v[i] = mesh->AddVertex({grid.points[i].x, grid.points[i].y, grid.points[i].z});
  for (const auto& t : grid.triangles) benchmark::DoNotOptimize(mesh->AddFace(v[t[0]], v[t[1]], v[t[2]], shader));
  b.seconds = Seconds(start, Clock::now());
  b.residentGrowth = bench::ResidentBytes() - before;
  return b;
}

Build BuildOpenMesh(const bench::SphereGrid& grid, std::vector<OmMesh::VertexHandle>& v, OmMesh& mesh) {
  Build b;
  const double before = bench::ResidentBytes();
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < grid.points.size(); ++i)
    v[i] = mesh.add_vertex(OmMesh::Point(static_cast<float>(grid.points[i].x), static_cast<float>(grid.points[i].y),
                                         static_cast<float>(grid.points[i].z)));
  for (const auto& t : grid.triangles) benchmark::DoNotOptimize(mesh.add_face(v[t[0]], v[t[1]], v[t[2]]));
  b.seconds = Seconds(start, Clock::now());
  b.residentGrowth = bench::ResidentBytes() - before;
  return b;
}

void BuildRounds(benchmark::State& state, bool fresh) {
  if (!fresh) bench::KeepFreedMemory();
  const bench::SphereGrid grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const double faces = static_cast<double>(grid.triangles.size());
  std::vector<MVertex*> ourVertices(grid.points.size());
  std::vector<OmMesh::VertexHandle> theirVertices(grid.points.size());
  std::unique_ptr<MMeshObj> ours;
  auto theirs = std::make_unique<OmMesh>();
  // One untimed round: code paths warmed and, for `reused`, the memory
  // written once.
  BuildOurs(grid, ourVertices, ours);
  BuildOpenMesh(grid, theirVertices, *theirs);
  double ourTotal = 0, theirTotal = 0, ourGrowth = 0, theirGrowth = 0;
  PoolBytes pools;
  std::vector<double> ratios;
  for (auto _ : state) {
    ours.reset();
    if (fresh) {
      theirs.reset();
      ReturnFreeMemory();
    }
    const Build a = BuildOurs(grid, ourVertices, ours);
    pools = MeasurePools();
    if (fresh) {
      ReturnFreeMemory();
      theirs = std::make_unique<OmMesh>();
    } else {
      theirs->clean_keep_reservation();
    }
    const Build b = BuildOpenMesh(grid, theirVertices, *theirs);
    ourTotal += a.seconds;
    theirTotal += b.seconds;
    ourGrowth = std::max(ourGrowth, a.residentGrowth);
    theirGrowth = std::max(theirGrowth, b.residentGrowth);
    ratios.push_back(a.seconds / b.seconds);
    state.SetIterationTime(a.seconds + b.seconds);
  }
  ours.reset();
  theirs.reset();
  ReturnFreeMemory();
  const double rounds = static_cast<double>(state.iterations());
  std::sort(ratios.begin(), ratios.end());
  state.SetLabel(fresh ? "fresh memory, both sides" : "written memory, both sides (headline)");
  state.counters["same_allocator"] = bench::SameAllocatorSettings();
  state.counters["faces"] = faces;
  state.counters["ours_ns_per_face"] = ourTotal / rounds / faces * 1e9;
  state.counters["openmesh_ns_per_face"] = theirTotal / rounds / faces * 1e9;
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["ratio_lowest"] = ratios.front();
  state.counters["ratio_highest"] = ratios.back();
  if (fresh) {
    state.counters["ours_rss_bytes_per_face"] = ourGrowth / faces;
    state.counters["openmesh_rss_bytes_per_face"] = theirGrowth / faces;
    state.counters["ours_side_table_bytes_per_face"] = (ourGrowth - pools.total) / faces;
    // The memory target: ours within twice theirs a face.
    state.counters["rss_ratio"] = ourGrowth / theirGrowth;
  }
  state.counters["ours_pool_bytes_per_face"] = pools.total / faces;
  state.counters["ours_vertex_bytes_per_face"] = pools.vertices / faces;
  state.counters["ours_line_bytes_per_face"] = pools.lines / faces;
  state.counters["ours_face_bytes_per_face"] = pools.faces / faces;
  state.counters["ours_corner_bytes_per_face"] = pools.corners / faces;
  state.counters["ours_pool_slack_bytes_per_face"] = pools.slack / faces;
}

void BM_BuildAgainstOpenMeshFresh(benchmark::State& state) { BuildRounds(state, true); }
void BM_BuildAgainstOpenMeshReused(benchmark::State& state) { BuildRounds(state, false); }
// 20 000 and 1 000 000 triangles.
BENCHMARK(BM_BuildAgainstOpenMeshFresh)->Args({100, 100})->Args({1000, 500})->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAgainstOpenMeshReused)->Args({100, 100})->Args({1000, 500})->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
