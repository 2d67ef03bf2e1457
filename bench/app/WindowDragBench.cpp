// A pose-drag step in the page window, through the window's own code: the
// mouse move as Qt delivers it to the page view (the tracker, the figure's
// new picture, the part of the page drawn again, the window's copy and its
// repaint), offscreen, against the least work of such a step: a plain
// OSMesa frame of the standard figure's triangles and lines at the size the
// figure renders at. Both on the same threads in the same process, one
// after the other each iteration.
//
//   step_ms   the window's step
//   repaint_ms  of the step, the window's repaint (the events after the move)
//   plain_ms  the plain frame
//   ratio     step_ms / plain_ms
//   renders   figure renders a step (1: the step renders the figure once)
//
// PENNET_WINDOW_BENCH_PNG=<folder> writes the window after each of the
// first 16 steps there (drag_step<k>.png), to look at and to compare
// between builds: the drag points are the same in every run.
//
// For CI's size: LP_NUM_THREADS=2 taskset -c X,Y build/bench/app_window_bench
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "StandardFigure.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/model/FigureService.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/tracks/STrackFactory.h"
#include "platform/gl/GlContext.h"
#include "platform/process/Parallel.h"
#include "view/PlainFigure.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One offscreen application and the 3D side for the whole run.
bool StartOnce() {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_window_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the run
    return page::StartFigureService() == 0;
  }();
  return started;
}

facade::KxLibV& FigureView(page::SObj& object) {
  return dynamic_cast<page::SFig3D&>(*object.fig).GetScene()->GetView();
}

// A point a third of the way along a bone of the figure where the pose tool
// takes it, in window pixels: the first bone the handles list, or with
// `last` the last; (-1, -1) when there is none.
QPoint OnABone(page::SView& renderer, page::SDoc& doc, page::SObj& figure, bool last) {
  const auto handles = figure.GetHandles(1.0);
  QPoint found(-1, -1);
  for (std::size_t i = 0; i + 1 < handles.size(); ++i) {
    const page::SCtlp& a = handles[i];
    const page::SCtlp& b = handles[i + 1];
    if (!a.poseOnly || a.kind != 1 || !a.visible || b.visible) continue;  // bone segments only
    const page::SPoint from(a.x, a.y), to(b.x, b.y);
    const platform::POINT grip = renderer.PageToScreen(from + (to - from) * 0.3);
    if (renderer.PoseHitCode(doc, grip) < 3) continue;
    found = QPoint(grip.x, grip.y);
    if (!last) break;
  }
  return found;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// The plain frame: the figure fitted into a width × height picture by an
// orthographic camera, lit, cleared white.
void DrawPlainFrame(const viewbench::FigureGeometry& g, int width, int height, const float box[6]) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float cx = (box[0] + box[3]) / 2, cy = (box[1] + box[4]) / 2;
  const float half = std::max((box[3] - box[0]) * height / float(width), box[4] - box[1]) * 0.55f;
  const float halfX = half * width / float(height);
  glOrtho(cx - halfX, cx + halfX, cy - half, cy + half, -box[5] - 10, -box[2] + 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  viewbench::DrawFigureGeometry(g, false);
  glFinish();
}

void BM_WindowPoseDragStep(benchmark::State& state) {
  if (!StartOnce()) {
    state.SkipWithError("the 3D side does not start");
    return;
  }
  const int kept = platform::WorkerThreads();
  platform::SetWorkerThreads(2);
  {
    app::CPennetDoc doc;
    app::CPennetView view(doc);
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    view.OnInitialUpdate();
    page::SDoc& sdoc = doc.GetSDoc();
    int result = 0;
    std::unique_ptr<page::SObj> made = page::SDoc::MakeFigureObjectFromFile(
        std::string(PENNET_FIGURE_DATA) + "/standard_figure.Z4H", {300, 250}, result, false);
    if (!made) {
      state.SkipWithError("the standard figure cannot be opened");
      return;
    }
    page::SObj& figure = *made;
    sdoc.AddObject(std::move(made), -1, -1);
    view.Redraw(page::kDrawScreen);
    // The pose tool's first press on the figure starts posing it.
    page::PnGlobal::Get().toolNumber = page::kToolPoseRotate;
    const platform::POINT centre = view.GetPageRenderer()->PageToScreen({figure.placement.x, figure.placement.y});
    SendMouse(view, QEvent::MouseButtonPress, QPoint(centre.x, centre.y), Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(centre.x, centre.y), Qt::NoButton);
    QApplication::processEvents();
    const QPoint grip = OnABone(*view.GetPageRenderer(), sdoc, figure, state.range(0) == 1);
    if (grip.x() < 0) {
      state.SkipWithError("no bone under the pose tool");
      return;
    }
    platform::RECT renderRect;
    int factor = 0;
    FigureView(figure).GetRenderRect(renderRect, factor);
    const int width = std::max(1, renderRect.Width()), height = std::max(1, renderRect.Height());

    // The same triangles for the plain frame, and their box.
    auto group = standardfigure::BuildStandardFigure();
    const viewbench::FigureGeometry geometry(*group);
    float box[6] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                    -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (const auto& part : geometry.parts)
      for (std::size_t i = 0; i < part.points.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
          box[k] = std::min(box[k], part.points[i + k]);
          box[k + 3] = std::max(box[k + 3], part.points[i + k]);
        }
    platform::GlContext plain;
    if (!plain.Create(width, height)) {
      state.SkipWithError("no plain GL context");
      return;
    }

    SendMouse(view, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    QApplication::processEvents();
    const int rendersBefore = FigureView(figure).GetRenderCount();
    double stepSeconds = 0, plainSeconds = 0, repaintSeconds = 0;
    const char* folder = std::getenv("PENNET_WINDOW_BENCH_PNG");
    int k = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      SendMouse(view, QEvent::MouseMove, grip + QPoint(6 * ((k % 8) - 4), 4 * ((k % 5) - 2)), Qt::LeftButton);
      const auto moved = Clock::now();
      QApplication::processEvents();
      stepSeconds += Seconds(start);
      repaintSeconds += Seconds(moved);
      if (folder != nullptr && k < 16) {
        state.PauseTiming();
        view.grab().save(QString::fromStdString(std::string(folder) + "/drag_step" + std::to_string(k) + ".png"));
        state.ResumeTiming();
      }
      ++k;
      const auto middle = Clock::now();
      plain.MakeCurrent();
      DrawPlainFrame(geometry, width, height, box);
      platform::GlContext::ReleaseCurrent();
      plainSeconds += Seconds(middle);
    }
    const double renders = FigureView(figure).GetRenderCount() - rendersBefore;
    SendMouse(view, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    QApplication::processEvents();
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = stepSeconds / n * 1e3;
    state.counters["plain_ms"] = plainSeconds / n * 1e3;
    state.counters["repaint_ms"] = repaintSeconds / n * 1e3;
    state.counters["ratio"] = stepSeconds / plainSeconds;
    state.counters["renders"] = renders / n;
    state.counters["picture_w"] = width;
    state.counters["picture_h"] = height;
    state.counters["triangles"] = geometry.triangles;
    page::PnGlobal::Get().toolNumber = page::kToolSelectObjects;
  }
  platform::SetWorkerThreads(kept);
}
// 0: the first bone, whose drag moves the whole figure (the headline);
// 1: the last, whose drag moves its limb's end and leaves the rest of the
// figure's meshes as they were.
BENCHMARK(BM_WindowPoseDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
