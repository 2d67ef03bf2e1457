// Select All and Delete on a page of 100,000 small shapes (ShapePages.h,
// over a 1280 x 1024 page), as the page window runs them, the window
// 1280 x 1024 at 100 % with every shape in it: on two pages, the shapes
// loose on the page and the same shapes ten to a group (every selected
// shape then asks for its group). Each iteration, on the page's 2 worker
// threads:
//
//   command_ms      SComSelectAll executed
//   redraw_ms       the window drawn again, marks and all
//   marks_ms        the marks alone drawn again over that window, as the
//                   redraw draws them (straight into the window's pixels)
//   dc_marks_ms     the same marks through the window's device context,
//                   mark by mark (as they were drawn before: the yardstick)
//   bars_ms         the property bars' values taken from the selection
//   tests_ms        the enable tests the menu asks after a command
//   delete_ms       Delete (SComCut) executed on the whole selection
//   undo_ms         its undo
//   delete_draw_ms  the window drawn after the Delete
//   undo_draw_ms    and after the undo: the shapes' pictures made again
//                   (the empty window's redraw let the kept ones go)
//
// medians of the iterations, and `marks_vs_dc`, the marks over the
// yardstick. Run on two cores:
//
//   taskset -c 6,7 build/bench/page_selection_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ShapePages.h"
#include "Spread.h"
#include "page/commands/SCommands.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "page/view/SelectionMarks.h"
#include "platform/drawing/Dc.h"
#include "platform/process/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr platform::RECT kWindow{0, 0, pagebench::kShapePageWidth, pagebench::kShapePageHeight};

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The shapes of ShapesPage, ten to a group when `grouped` (the group's
// object before its members).
std::unique_ptr<page::SDoc> Page(int count, bool grouped) {
  std::unique_ptr<page::SDoc> doc = pagebench::ShapesPage(count);
  if (!grouped) return doc;
  std::vector<std::unique_ptr<page::SObj>> shapes = doc->TakeAllObjects();
  int groupId = -1;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (i % 10 == 0) groupId = doc->AddObject(page::SDoc::NewGroupObject(), -1, -1);
    shapes[i]->parentId = groupId;
    doc->AddObject(std::move(shapes[i]), -1, -1);
  }
  return doc;
}

// What the page view's menu asks of the page after a command.
bool EnableTests(const page::SDoc& doc) {
  bool any = doc.CanAlignSelection();
  any ^= doc.CanGroupSelection();
  any ^= doc.HasSelectedGroup();
  any ^= doc.HasSelectedWithUnselectedParent();
  any ^= doc.QueryFrames(1);
  any ^= doc.QueryFrames(2);
  any ^= doc.CanConvertSelectionToPicture();
  return any;
}

void BM_SelectAllAndDelete(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const int count = static_cast<int>(state.range(0));
  const std::unique_ptr<page::SDoc> doc = Page(count, state.range(1) != 0);
  page::SView view;
  const auto draw = [&] { return view.Draw(nullptr, *doc, kWindow, page::kDrawScreen) == 0; };
  // Every shape's picture kept, as in a window that showed the page.
  if (!draw() || !draw()) return state.SkipWithError("no draw");
  std::vector<double> command, redraw, marks, dcMarks, bars, tests, del, delDraw, undo, undoDraw;
  std::vector<std::uint8_t> kinds;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    if (doc->Execute(std::make_unique<page::SComSelectAll>(doc.get(), true)) < 0)
      return state.SkipWithError("no select all");
    command.push_back(Ms(t));
    t = Clock::now();
    if (!draw()) return state.SkipWithError("no redraw");
    redraw.push_back(Ms(t));
    {
      platform::Dc dc(view.image);
      t = Clock::now();
      page::DrawSelectionMarks(view.image, dc, *doc, view.transform, 0);
      marks.push_back(Ms(t));
      t = Clock::now();
      doc->GetSelectionMarks(kinds);
      for (int i = 0; i < doc->GetObjectCount(); ++i)
        if (kinds[static_cast<std::size_t>(i)] != 0)
          doc->GetObject(i)->DrawHandles(dc, view.transform, kinds[static_cast<std::size_t>(i)], 0);
      dcMarks.push_back(Ms(t));
    }
    t = Clock::now();
    doc->RefreshBars();
    bars.push_back(Ms(t));
    t = Clock::now();
    benchmark::DoNotOptimize(EnableTests(*doc));
    tests.push_back(Ms(t));

    t = Clock::now();
    if (doc->Execute(std::make_unique<page::SComCut>(doc.get(), 1)) < 0) return state.SkipWithError("no delete");
    doc->CloseCommandGroup();
    del.push_back(Ms(t));
    if (doc->GetObjectCount() != 0) return state.SkipWithError("not all deleted");
    t = Clock::now();
    if (!draw()) return state.SkipWithError("no draw");
    delDraw.push_back(Ms(t));

    t = Clock::now();
    if (doc->Commands().UndoGroup() < 0) return state.SkipWithError("no undo");
    undo.push_back(Ms(t));
    if (doc->HasSelection()) return state.SkipWithError("the undo kept a selection");
    t = Clock::now();
    if (!draw()) return state.SkipWithError("no draw");
    undoDraw.push_back(Ms(t));
  }
  const auto median = [](const std::vector<double>& v) { return bench::SpreadOf(v).median; };
  state.counters["command_ms"] = median(command);
  state.counters["redraw_ms"] = median(redraw);
  state.counters["marks_ms"] = median(marks);
  state.counters["dc_marks_ms"] = median(dcMarks);
  state.counters["marks_vs_dc"] = median(marks) / std::max(median(dcMarks), 1e-3);
  state.counters["bars_ms"] = median(bars);
  state.counters["tests_ms"] = median(tests);
  state.counters["delete_ms"] = median(del);
  state.counters["delete_draw_ms"] = median(delDraw);
  state.counters["undo_ms"] = median(undo);
  state.counters["undo_draw_ms"] = median(undoDraw);
}
BENCHMARK(BM_SelectAllAndDelete)
    ->ArgNames({"shapes", "grouped"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The marks of 100,000 selected shapes alone, drawn over the window again
// and again: straight into its pixels (`direct:1`, as the view draws them)
// or mark by mark through its device context (`direct:0`), at 100 % (each
// shape 8 to 14 pixels) and 10 % (each far smaller than a pixel... about one).
void BM_SelectionMarks(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const std::unique_ptr<page::SDoc> doc = Page(100000, false);
  doc->SelectAll(true);
  page::SView view;
  view.zoom = static_cast<int>(state.range(1));
  if (view.Draw(nullptr, *doc, kWindow, page::kDrawScreen) != 0) return state.SkipWithError("no draw");
  platform::Dc dc(view.image);
  std::vector<std::uint8_t> kinds;
  for (auto _ : state) {
    if (state.range(0) != 0) {
      page::DrawSelectionMarks(view.image, dc, *doc, view.transform, 0);
    } else {
      doc->GetSelectionMarks(kinds);
      for (int i = 0; i < doc->GetObjectCount(); ++i)
        doc->GetObject(i)->DrawHandles(dc, view.transform, kinds[static_cast<std::size_t>(i)], 0);
    }
  }
}
BENCHMARK(BM_SelectionMarks)
    ->ArgNames({"direct", "zoom"})
    ->ArgsProduct({{1, 0}, {100, 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
