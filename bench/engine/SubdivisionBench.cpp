// The smooth surface at scale: a closed mesh of 100,352 triangles (a
// sphere-like grid) subdivided two levels, timed against OpenSubdiv's CPU
// refinement of the same control mesh (topology and positions) in the same
// run, both single-threaded.
//
// The two sides do the same work: the surface's build leaves its last level
// with every edge, the rings round every vertex, the faces of every edge
// and two normals of every patch, all of which its drawing reads (corner
// normals walk the rings, outlines look at both faces of an edge). So
// OpenSubdiv's side keeps the full topology of its last level too (its
// default keeps only the faces' vertices there) and works out the same two
// float normals of every quad from its refined positions. "ratio" is the
// surface's time over that; "ratio_to_positions_only" is over OpenSubdiv's
// default refinement with nothing else, the smallest work that yields the
// last level's points and faces.
//
// Both sides get the same memory (SameMemory.h): huge pages asked for on
// both, no prefaulting on either. The comparison runs twice: "fresh", each
// side from memory given back to the system, and "written", each side in
// heap pages written in earlier rounds (the headline: the work itself).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/SameMemory.h"
#include "engine/SphereGrid.h"
#include "engine/mesh/ElementPool.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshDrawing.h"
#include "osd/OsdRefine.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 224;  // 2 × 224 × 224 triangles
constexpr int kLevels = 2;

std::unique_ptr<MMeshObj> MakeSphereMesh() {
  const bench::SphereGrid grid(kSide, kSide);
  auto mesh = std::make_unique<MMeshObj>();
  MShader* shader = mesh->AddShader();
  std::vector<MVertex*> v(grid.points.size());
  for (size_t i = 0; i < grid.points.size(); ++i) v[i] = mesh->AddVertex({grid.points[i].x, grid.points[i].y, grid.points[i].z});
  for (const auto& t : grid.triangles) mesh->AddFace(v[t[0]], v[t[1]], v[t[2]], shader);
  return mesh;
}

// One side's time and the most memory it held beyond what the process had
// before it (the kernel's peak resident size: pages first written).
struct Run {
  double seconds = 0;
  double growth = 0;
};

template <class F>
Run Measure(F&& work) {
  bench::ResetPeakResident();
  const double resident = bench::ResidentBytes();
  const auto start = Clock::now();
  work();
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.growth = bench::PeakResidentBytes() - resident;
  return run;
}

Run Surface(MMeshObj& mesh) {
  return Measure([&] {
    mesh.smoothSurface->Build(kLevels, 0);
    benchmark::DoNotOptimize(mesh.smoothSurface->vertices.Data());
  });
}

// The two normals of every quad of the last level (triangles c0 c1 c2 and
// c0 c2 c3), as the surface works them out.
std::unique_ptr<float[]> QuadNormals(const OpenSubdiv::Far::TopologyRefiner& refiner,
                                     const std::vector<osdtest::OsdPoint>& points) {
  const auto& level = refiner.GetLevel(kLevels);
  const int count = level.GetNumFaces();
  auto normals = std::make_unique_for_overwrite<float[]>(6 * static_cast<std::size_t>(count));
  auto at = [&](int i) { return PointRecord{points[i].x, points[i].y, points[i].z}; };
  for (int f = 0; f < count; ++f) {
    const auto c = level.GetFaceVertices(f);
    VToFloats(MetaSurfFaceNormal(at(c[0]), at(c[1]), at(c[2])), &normals[6 * f]);
    VToFloats(MetaSurfFaceNormal(at(c[0]), at(c[2]), at(c[3])), &normals[6 * f + 3]);
  }
  return normals;
}

// OpenSubdiv's side; the refiner and results are freed after the clock
// stops (the surface frees its earlier levels while it builds, and its last
// one before its next round).
Run OpenSubdiv(const osdtest::OsdControl& control, bool sameWork) {
  std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> refiner;
  std::vector<osdtest::OsdPoint> points;
  std::unique_ptr<float[]> normals;
  return Measure([&] {
    refiner = osdtest::MakeRefiner(control);
    points = osdtest::Refine(*refiner, control, kLevels, sameWork);
    if (sameWork) normals = QuadNormals(*refiner, points);
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(normals.get());
  });
}

// The median, lowest and highest of a side's ratios over the rounds.
void ReportRatios(benchmark::State& state, const std::string& name, std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  state.counters[name] = ratios[ratios.size() / 2];
  state.counters[name + "_lowest"] = ratios.front();
  state.counters[name + "_highest"] = ratios.back();
}

// The sides in turn on the same mesh, each from fresh memory: the surface's
// arrays freed and the heap's free pages given back to the system before
// any side runs. (Timed alone, the surface rebuilt into pages its last
// build had written while OpenSubdiv's refiner took fresh ones, or not,
// depending on what the heap had kept: the single-shot and alternating
// figures disagreed by a factor of three.) Ratios are of the median round,
// the lowest and highest beside: a round whose huge pages the kernel had to
// compact first stands out. The *_bytes_per_face counters are each side's
// peak resident growth over the last level's faces.
void SmoothSurfaceOverOpenSubdiv(benchmark::State& state, bool fresh) {
  const auto giveBack = [fresh] {
    if (fresh) ::malloc_trim(0);
  };
  auto mesh = MakeSphereMesh();
  const osdtest::OsdControl control = osdtest::ControlMeshOf(*mesh);
  Run surface, osd, positions;
  double surfaceSum = 0, osdSum = 0, positionsSum = 0;
  std::vector<double> ratios, positionRatios;
  // One untimed round of each first: the first build in a process costs
  // twice the next ones on every side.
  Surface(*mesh);
  OpenSubdiv(control, true);
  OpenSubdiv(control, false);
  for (auto _ : state) {
    mesh->smoothSurface->FreeArrays();
    giveBack();
    surface = Surface(*mesh);
    giveBack();
    osd = OpenSubdiv(control, true);
    giveBack();
    positions = OpenSubdiv(control, false);
    surfaceSum += surface.seconds;
    osdSum += osd.seconds;
    positionsSum += positions.seconds;
    ratios.push_back(surface.seconds / osd.seconds);
    positionRatios.push_back(surface.seconds / positions.seconds);
    state.SetIterationTime(surface.seconds + osd.seconds + positions.seconds);
  }
  const double rounds = static_cast<double>(state.iterations());
  const double faces = static_cast<double>(mesh->smoothSurface->faces.Count());
  state.SetLabel(fresh ? "fresh memory, both sides" : "written memory, both sides (headline)");
  state.counters["same_allocator"] = bench::SameAllocatorSettings();
  state.counters["faces"] = faces;
  state.counters["surface_ms"] = surfaceSum / rounds * 1e3;
  state.counters["opensubdiv_ms"] = osdSum / rounds * 1e3;
  state.counters["opensubdiv_positions_only_ms"] = positionsSum / rounds * 1e3;
  state.counters["surface_bytes_per_face"] = surface.growth / faces;
  state.counters["opensubdiv_bytes_per_face"] = osd.growth / faces;
  state.counters["opensubdiv_positions_only_bytes_per_face"] = positions.growth / faces;
  ReportRatios(state, "ratio", ratios);
  ReportRatios(state, "ratio_to_positions_only", positionRatios);
}
void BM_SmoothSurfaceOverOpenSubdiv(benchmark::State& state) { SmoothSurfaceOverOpenSubdiv(state, true); }
BENCHMARK(BM_SmoothSurfaceOverOpenSubdiv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Subdivision of lines and faces (every line in two, every face in four)
// of a 200 000-face sphere against the smooth surface on the same mesh, per
// output face, each side from fresh memory: the element pools compacted and
// the heap's free pages given back before it. Two yardsticks:
//  - the surface's one level alone, a derived build into its own arrays
//    (its faces are quads, the mesh's triangles);
//  - the surface's level made into mesh elements (build with its sources,
//    then rebuild), an undoable edit of a mesh as the subdivision is: both
//    make the same 800 000 triangles and keep what undo needs.
// Beside the times, the resident growth of each side per output face: on
// machines where a first write to a page costs many times a rewrite, the
// memory a side fills sets much of its time. Six rounds; each counter is
// the median of the rounds, with _lowest and _highest beside it.
std::unique_ptr<MMeshObj> FreshSphere() {
  auto mesh = std::make_unique<MMeshObj>();
  mesh->MakeSphere({-1, -1, 1}, {1, 1, -1}, 0, 448);
  mesh->Checkpoint(true);
  return mesh;
}

void GiveBackFreeMemory() {
  EngCompactElementPools();
  ::malloc_trim(0);
}

// The surface's level made into mesh elements as the subdividing command
// does it, inside an edit step.
void BuildAndRebuild(MMeshObj& mesh) {
  mesh.SaveEditState();
  mesh.smoothSurface->trackSources = 1;
  mesh.smoothSurface->Build(1, 0);
  mesh.smoothSurface->Rebuild();
}

// The middle value of a set (of an even count, the mean of the middle
// two), with the lowest and the highest beside it.
struct Spread {
  double median = 0, lowest = 0, highest = 0;

  explicit Spread(std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    lowest = values.front();
    highest = values.back();
  }
};

// One side's time a face in each round, with the resident growth and
// output faces of its last round.
struct Side {
  std::vector<double> nsPerFace;
  double seconds = 0;
  double growth = 0;
  double faces = 0;

  // Times `run`; `count` then gives the output faces.
  template <class F, class C>
  void Time(F&& run, C&& count) {
    const double resident = bench::ResidentBytes();
    const auto start = Clock::now();
    run();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    growth = bench::ResidentBytes() - resident;
    faces = static_cast<double>(count());
    seconds += s;
    nsPerFace.push_back(faces > 0 ? s / faces * 1e9 : 0);
  }
};

// The three sides over several rounds. A single round swung with what the
// machine's other load and the host did meanwhile; the ratios are taken
// per round (both sides of a ratio ran within seconds of each other) and
// the median given, the lowest and highest beside. The subdivision and the
// rebuild take turns going first, as many rounds each: the side that goes
// second takes the element slots the first leaves (in the reused state,
// those the other side freed, in an order made for its own elements) and
// runs a quarter to a half slower for it.
struct Sides {
  Side surface, subdivide, rebuild;
  std::vector<double> toSurface, toRebuild;

  // The three sides of one round: the surface's level of `mesh` (after
  // `beforeSurface`), then `mesh` subdivided and `other` built and rebuilt,
  // in the round's order, each after `between`.
  template <class F, class G>
  void Round(benchmark::State& state, MMeshObj& mesh, MMeshObj& other, F&& beforeSurface, G&& between) {
    const double before = Total();
    beforeSurface();
    surface.Time([&] { mesh.smoothSurface->Build(1, 0); }, [&] { return mesh.smoothSurface->faces.Count(); });
    auto divide = [&] {
      between();
      subdivide.Time([&] { mesh.SubdivideAll(2); }, [&] { return mesh.faces.Length(); });
      if (EngContext().failState != kEngFailNone) state.SkipWithError("the subdivision failed");
    };
    auto build = [&] {
      between();
      rebuild.Time([&] { BuildAndRebuild(other); }, [&] { return other.faces.Length(); });
      if (EngContext().failState != kEngFailNone) state.SkipWithError("the rebuild failed");
    };
    if (toRebuild.size() % 2 == 0) {
      divide();
      build();
    } else {
      build();
      divide();
    }
    toSurface.push_back(subdivide.nsPerFace.back() / surface.nsPerFace.back());
    toRebuild.push_back(subdivide.nsPerFace.back() / rebuild.nsPerFace.back());
    state.SetIterationTime(Total() - before);
  }

  double Total() const { return surface.seconds + subdivide.seconds + rebuild.seconds; }

  void Report(benchmark::State& state) const {
    for (auto [name, side] : {std::pair{"subdivide", &subdivide}, std::pair{"surface", &surface},
                              std::pair{"rebuild", &rebuild}}) {
      const std::string n = name;
      const Spread ns(side->nsPerFace);
      state.counters[n + "_faces"] = side->faces;
      state.counters[n + "_ns_per_face"] = ns.median;
      state.counters[n + "_ns_per_face_lowest"] = ns.lowest;
      state.counters[n + "_ns_per_face_highest"] = ns.highest;
      state.counters[n + "_rss_bytes_per_face"] = side->growth / side->faces;
    }
    for (auto [name, ratios] : {std::pair{"per_face_ratio", &toSurface}, std::pair{"per_face_ratio_to_rebuild", &toRebuild}}) {
      const std::string n = name;
      const Spread r(*ratios);
      state.counters[n] = r.median;
      state.counters[n + "_lowest"] = r.lowest;
      state.counters[n + "_highest"] = r.highest;
    }
  }
};

void BM_SubdivideAllAgainstSmoothSurface(benchmark::State& state) {
  Sides sides;
  for (auto _ : state) {
    auto mesh = FreshSphere();
    auto other = FreshSphere();
    sides.Round(
        state, *mesh, *other, GiveBackFreeMemory,
        [&] {
          mesh->smoothSurface->FreeArrays();
          GiveBackFreeMemory();
        });
  }
  sides.Report(state);
}
BENCHMARK(BM_SubdivideAllAgainstSmoothSurface)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The same three sides writing into memory the process already holds: each
// side runs once untimed and its result is freed without compacting the
// pools (the surface keeps its arrays), so the timed round takes slots and
// pages that were written before. What is left is the work itself, without
// the first writes to fresh pages, whose cost on a virtual machine swings
// with what the host has to back them.
void BM_SubdivideAllAgainstSmoothSurfaceReused(benchmark::State& state) {
  Sides sides;
  for (auto _ : state) {
    {
      auto divided = FreshSphere();
      divided->SubdivideAll(2);
      auto rebuilt = FreshSphere();
      BuildAndRebuild(*rebuilt);
    }
    auto mesh = FreshSphere();
    auto other = FreshSphere();
    sides.Round(
        state, *mesh, *other,
        [&] {
          mesh->smoothSurface->Build(1, 0);
          other->smoothSurface->trackSources = 1;
          other->smoothSurface->Build(1, 0);
          other->smoothSurface->trackSources = 0;
        },
        [] {});
  }
  sides.Report(state);
}
BENCHMARK(BM_SubdivideAllAgainstSmoothSurfaceReused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The surface against OpenSubdiv again, both in heap pages written in
// earlier rounds (the heap keeps what is freed from here on: last in the
// program).
void BM_SmoothSurfaceOverOpenSubdivWritten(benchmark::State& state) {
  bench::KeepFreedMemory();
  SmoothSurfaceOverOpenSubdiv(state, false);
}
BENCHMARK(BM_SmoothSurfaceOverOpenSubdivWritten)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
