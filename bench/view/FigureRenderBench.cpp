// Frames of the standard figure (walking, in a scene document, no floor
// grid) through a 3D view at 1000 × 1000, in the shaded and the line style,
// against the same geometry drawn by a plain immediate-mode loop: in the
// shaded style the body's triangles lit with their materials' colours and
// then its lines, in the line style its lines alone, as the mesh drawing
// draws them.
//
//   build/bench/view_render_bench --benchmark_filter=Figure
#include <benchmark/benchmark.h>

#include <memory>

#include "StandardFigure.h"
#include "engine/core/CrPrefs.h"
#include "engine/core/EngRuntime.h"
#include "engine/scene/MDocObj.h"
#include "view/PlainFigure.h"
#include "view/QView.h"
#include "view/ViewBenchSupport.h"

namespace {

using viewbench::kSide;

void DrawPlainFigure(const viewbench::FigureGeometry& g, bool lines, const viewbench::Camera& camera) {
  viewbench::BeginPlainFrame(camera);
  viewbench::DrawFigureGeometry(g, lines);
}

void FigureAgainstPlainLoop(benchmark::State& state) {
  const bool lines = state.range(0) == 0;
  engine::CrPrefs prefs;
  prefs.vertexDisplayMode = 1;
  engine::EngContext().prefs = &prefs;
  {
    auto group = standardfigure::BuildStandardFigure();
    engine::MBoneObj* figure = standardfigure::FigureOf(*group);
    engine::MPose pose;
    standardfigure::MakeStandardPose(*figure, "walking", pose);
    const viewbench::FigureGeometry geometry(*group);
    engine::MDocObj scene;
    scene.AddChild(group.release());

    view::QView v(platform::RECT{0, 0, kSide, kSide});
    v.MakeCurrent(true);
    v.SetDrawMode(lines ? 0 : 2);
    v.SetGridShown(false);
    v.CreateRenderTarget(platform::RECT{0, 0, kSide, kSide}, false);
    v.SetTarget({0, 0.95, 0});
    v.SetAngles(-0.6, -0.15, 0.0);
    v.SetDistance(3.0);
    viewbench::TimeViewAgainstPlain(
        state, v, &scene,
        [&geometry, lines](const viewbench::Camera& camera) { DrawPlainFigure(geometry, lines, camera); },
        geometry.triangles);
    state.counters["lines"] = static_cast<double>(geometry.lines.size() / 6);
    v.MakeCurrent(false);
  }
  engine::EngContext().prefs = nullptr;
}

BENCHMARK(FigureAgainstPlainLoop)->Arg(1)->ArgName("shaded")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FigureAgainstPlainLoop)->Arg(0)->ArgName("lines")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
