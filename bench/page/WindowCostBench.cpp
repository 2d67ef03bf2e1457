// A redraw costs what the window shows. Pages written and read back by the
// program's own page files, drawn into a 1280 × 1024 window on two worker
// threads; each ratio sets two drawings side by side in one run, in turn,
// each from its own warmed renderer (the same threads and memory state),
// each comparison from empty stores of kept pictures (WindowSides.h). The
// zoom goes to 400 % at most, as the program's does:
//
//   ZoomedRealPanels a page of panels as people make them (six panel
//                    frames holding a background, a picture, shapes turned
//                    with drop shadows, a free-hand line, a sound word with
//                    an outline and a speech balloon) at 400 % against
//                    100 % (the headline; at most 1.5): redrawn, and
//                    scrolled 48 pixels further before each zoomed draw
//                    (ZoomedRealPanelsScrolled)
//   EffectsPage      four panels, each holding an oval with a blurred drop
//                    shadow (blur 6 to 30) and a rectangle blurred whole,
//                    and a large oval with a shadow blurred by 60, at 400 %
//                    against 100 %: redrawn, and scrolled (at most 2, and
//                    64 MB more: b_more_MB)
//   ZoomedPanels     the older page of six panel frames holding two shapes
//                    each, at 400 % against 100 %
//   DottedLine       one dotted free-hand line of 200 points in a
//                    250,000-pixel box against the same line in the page's
//                    box (the whole line shows there)
//   DeepNesting      1,000 groups (or panel frames) each nested in the one
//                    before (as deep as a page file may hold them) against
//                    the same objects side by side
//   ManyFrames       3,000 window-sized panel frames against 300, per frame;
//                    the peak memory of each draw beside
//   ManySmallShapes  20,000 shapes 10 × 10 over the window against 2,000,
//                    per shape (b_ms: one redraw of the 20,000)
//   ManySmallShapesFirstDraw
//                    the same, each draw the first at its zoom (b_ms: the
//                    first draw of the 20,000; b_kept the kept pictures
//                    after it): shapes of sizes of their own, 8 to 14
//                    pixels (sizes:own, the headline: no two share a kept
//                    picture); all 10 x 10 (sizes:alike, the best case: one
//                    draw computes two pictures and the rest reuse them);
//                    and the control, sizes of their own with the kept
//                    pictures put out before each draw (sizes:control:
//                    nothing found, nothing shared)
//   SmallShapesFirstDrawAgainstRedraw
//                    the 20,000 shapes of sizes of their own drawn the
//                    first time (nothing kept) against drawn again (all
//                    kept): what the kept pictures save a redraw
//   ZoomedText       a text shape across the page at 400 % against 100 %
//   TurnedPicture    a turned picture across the page at 400 % against 100 %
//                    (at most 3): redrawn, each draw at a zoom of its own
//                    (400 % and 390 % in turn: the first draw after a
//                    zoom), and scrolled 48 pixels down and back in turn
//   ShadowedShape    a filled oval across the page with a large drop shadow
//                    (offset 100, blur 200) at 400 % against 100 %: redrawn
//                    (the window's finished picture kept), and scrolled
//                    before each draw (the strip shown anew worked out)
//   BlurredShape     the oval blurred whole by 100 at 400 % against 100 %,
//                    redrawn and scrolled
//   FirstScrollsInFreshProcess
//                    the scrolled rows of the real-use panels (page:0), the
//                    effects page (page:1) and the shadowed shape (page:2)
//                    each run again as a new process, five rounds: the
//                    first scrolls a user meets
//
//   taskset -c 6,7 build/bench/page_window_bench
//   (PENNET_WINDOW_BENCH_PNG=<folder> writes each side's window there)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "imaging/ImageFiles.h"
#include "page/FreshScrolls.h"
#include "page/PageBenchSupport.h"
#include "page/WindowSides.h"
#include "page/base/KeptPicture.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/view/SView.h"
#include "platform/process/Parallel.h"

namespace {

using page::Prop2DVal;
using page::SObj;

using pagebench::kWindowHeight;
using pagebench::kWindowWidth;
using pagetest::AddShape;

void Style(SObj& object, platform::COLORREF line, platform::COLORREF fill, int width, int lineStyle = 1) {
  Prop2DVal v = object.props2D;
  v.lineColor = line, v.fillColor = fill, v.lineWidth = width, v.lineStyle = lineStyle;
  object.ApplyProp2D(v, false);
}

using pagetest::AddFrame;
using pagetest::MakePoly;

// Pseudo-random points in the unit square, the same every run.
std::vector<page::SPoint> Scribble(int count, unsigned seed) {
  std::vector<page::SPoint> points;
  for (int k = 0; k < count; ++k) {
    seed = seed * 1103515245u + 12345u;
    const double x = ((seed >> 8) & 0xFFFF) / 65535.0;
    seed = seed * 1103515245u + 12345u;
    points.push_back({x, ((seed >> 8) & 0xFFFF) / 65535.0});
  }
  return points;
}

// The page written as a page file and read back, as the program opens it.
std::unique_ptr<page::SDoc> WrittenAndRead(const page::SDoc& doc, const std::string& name) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("pennet-window-bench-" + name + ".pnt");
  auto read = std::make_unique<page::SDoc>();
  if (page::SaveSDoc(doc, path.string()) != 0 || page::LoadSDoc(*read, path.string()) != 0) read.reset();
  std::filesystem::remove(path);
  return read;
}

// An A4 page of six panel frames in two columns, one turned and one
// nested in another, each holding shapes that reach past it.
std::unique_ptr<page::SDoc> PanelPage() {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  for (int k = 0; k < 6; ++k) {
    const double x = 155 + (k % 2) * 285, y = 150 + (k / 2) * 270;
    SObj& frame = k == 3 ? AddFrame(doc, MakePoly({{0, 0}, {50, 6}, {46, 40}, {3, 36}}), x, y, 260, 240)
                         : AddFrame(doc, std::make_unique<page::SFigRect>(), x, y, 270, 250);
    Style(frame, 0x000000, 0xF8F0E8, 3);
    if (k == 3) frame.placement.angle = 0.12;
    Style(AddShape(doc, std::make_unique<page::SFigOval>(), x - 60, y + 40, 220, 180, frame.id), 0x802020, 0x40A0F0, 2);
    Style(AddShape(doc, MakePoly(Scribble(60, 11u + k)), x + 30, y - 20, 240, 200, frame.id), 0x204020, 0x80E080, 2,
          k % 2 ? 10 : 1);
    if (k == 4) {
      SObj& inner = AddFrame(doc, std::make_unique<page::SFigRect>(), x + 50, y + 50, 120, 100, frame.id);
      Style(inner, 0x400000, 0xFFFFC0, 2);
      Style(AddShape(doc, std::make_unique<page::SFigOval>(), x + 80, y + 60, 150, 120, inner.id), 0x000080, 0xFF8040, 2);
    }
  }
  return WrittenAndRead(doc, "panels");
}

// A photo-like picture: shaded across and down, with stripes.
std::unique_ptr<platform::Image> PhotoPicture(int width, int height, int seed) {
  auto image = std::make_unique<platform::Image>(width, height, 32, true);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image->SetBgra(x, y, {static_cast<std::uint8_t>((x * 255 / width + seed * 40) % 256),
                            static_cast<std::uint8_t>((x / 7 + y / 5 + seed) % 3 ? 180 : 70),
                            static_cast<std::uint8_t>(y * 255 / height), 255});
  return image;
}

void Shadow(SObj& object, int offset, int blur) {
  Prop2DVal v = object.props2D;
  v.effectColorMode = 0, v.effectColor = 0x606060, v.effectX = v.effectY = offset, v.effectBlur = blur;
  object.ApplyProp2D(v, false);
}

// A speech balloon as the sample library's: a group of a tail, an oval and
// a line of vertical text, in the panel frame `frameId`.
void AddBalloon(page::SDoc& doc, double x, double y, const std::string& words, int frameId) {
  std::unique_ptr<SObj> group = page::SDoc::NewGroupObject();
  group->parentId = frameId;
  group->placement.x = x, group->placement.y = y + 10;
  group->placement.width = 90, group->placement.height = 130;
  const int groupId = doc.AddObject(std::move(group), -1, -1);
  Style(AddShape(doc, MakePoly({{0, 0}, {30, 0}, {0, 50}}), x - 20, y + 60, 24, 40, groupId), 0x000000, 0xFFFFFF, 2);
  SObj& oval = AddShape(doc, std::make_unique<page::SFigOval>(), x, y, 90, 120, groupId);
  Style(oval, 0x000000, 0xFFFFFF, 2);
  Shadow(oval, 3, 4);
  AddShape(doc, pagetest::MakeText(words, true), x, y, 40, 100, groupId);
}

// An A4 page of panels as people make them: six panel frames (white,
// outlined), one of them slanted, each holding a background reaching past
// it, a picture (turned in two), a figure's stand-ins (an oval and a turned
// polygon with drop shadows), a free-hand line, a sound word turned with an
// outline, and a speech balloon; a caption across the page's foot.
std::unique_ptr<page::SDoc> RealPanelPage() {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  constexpr double kMarginX = 30, kMarginY = 36, kGapX = 10, kGapY = 14;
  const double w = (595 - 2 * kMarginX - kGapX) / 2, h = (842 - 2 * kMarginY - 2 * kGapY - 30) / 3;
  for (int k = 0; k < 6; ++k) {
    const double x = kMarginX + (k % 2) * (w + kGapX) + w / 2, y = kMarginY + (k / 2) * (h + kGapY) + h / 2;
    SObj& frame = k == 3 ? AddFrame(doc, MakePoly({{0, 4}, {60, 0}, {60, 40}, {2, 38}}), x, y, w, h)
                         : AddFrame(doc, std::make_unique<page::SFigRect>(), x, y, w, h);
    Style(frame, 0x000000, 0xFFFFFF, 3);
    static constexpr platform::COLORREF kBackgrounds[6] = {0xF0E0C8, 0xE8F0D0, 0xF0F0E0,
                                                           0xD8E8F8, 0xE0D8F0, 0xD0F0F0};
    Style(AddShape(doc, std::make_unique<page::SFigRect>(), x + 20, y - 30, w + 40, h * 0.8, frame.id), 0xE0E0E0,
          kBackgrounds[k], 1);
    auto picture = std::make_unique<page::SFigPic>();
    picture->SetPicture(PhotoPicture(480, 360, k), false, false);
    SObj& photo = AddShape(doc, std::move(picture), x - w / 4, y - h / 5, w * 0.7, h * 0.6, frame.id);
    if (k == 1 || k == 4) photo.placement.angle = 0.2 * (k == 1 ? 1 : -1);
    SObj& body = AddShape(doc, std::make_unique<page::SFigOval>(), x + w / 5, y + h / 6, w * 0.35, h * 0.55, frame.id);
    Style(body, 0x301010, 0xC08060, 2);
    Shadow(body, 6, 10);
    SObj& arm = AddShape(doc, MakePoly({{0, 0}, {40, 8}, {44, 20}, {4, 14}}), x + w / 8, y + h / 4, w * 0.4, h * 0.12,
                         frame.id);
    arm.placement.angle = 0.5 - 0.2 * k;
    Style(arm, 0x301010, 0xD09070, 2);
    Shadow(arm, 4, 6);
    SObj& stroke = AddShape(doc, MakePoly(Scribble(40, 31u + k)), x, y + h / 3, w * 0.8, h * 0.25, frame.id);
    Prop2DVal line = stroke.props2D;
    line.fillColorMode = Prop2DVal::kColorNone;
    line.pathFlags = Prop2DVal::kPathOpen | Prop2DVal::kPathCurve;
    line.lineWidth = 2;
    stroke.ApplyProp2D(line, false);
    auto word = pagetest::MakeText(k % 2 ? "ドン！" : "ザッ", false);
    page::STextSettings settings = word->GetSettings();
    settings.size = 28;
    word->ApplySettings(settings);
    SObj& sound = AddShape(doc, std::move(word), x - w / 4, y + h / 4, 110, 50, frame.id);
    sound.placement.angle = -0.25;
    Prop2DVal outline = sound.props2D;
    outline.effectColorMode = 0, outline.effectColor = 0xFFFFFF, outline.effectX = outline.effectY = 3;
    outline.effectBlur = -1;
    sound.ApplyProp2D(outline, false);
    AddBalloon(doc, x + w / 3, y - h / 5, k % 2 ? "そうなの？" : "行くよ！", frame.id);
  }
  pagetest::AddText(doc, "つづく", false, 500, 820, 80, 20);
  return WrittenAndRead(doc, "real-panels");
}

// An A4 page holding one dotted free-hand line of 200 points in a box
// `size` pixels wide, centred on the page.
std::unique_ptr<page::SDoc> DottedPage(double size) {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  SObj& line = AddShape(doc, MakePoly(Scribble(200, 5u)), 297, 421, size, size);
  Prop2DVal v = line.props2D;
  v.fillColorMode = Prop2DVal::kColorNone;
  v.lineStyle = 9;  // dots
  v.lineWidth = 2;
  v.pathFlags = Prop2DVal::kPathOpen | Prop2DVal::kPathCurve;
  line.ApplyProp2D(v, false);
  return WrittenAndRead(doc, "dotted");
}

// `count` small rectangles (or panel frames, each holding one), each
// container nested in the one before, or all at the top side by side.
std::unique_ptr<page::SDoc> NestedPage(int count, bool frames, bool nested) {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  int parent = -1;
  for (int k = 0; k < count; ++k) {
    const double x = 40 + (k % 50) * 10, y = 40 + (k / 50 % 70) * 10;
    SObj& container = AddShape(doc, std::make_unique<page::SFigRect>(), x, y, 9, 9, nested ? parent : -1);
    container.SetFlagsAll(frames ? page::kObjContainer | page::kObjFrame
                                 : page::kObjContainer | page::kObjGroup | page::kObjHidden);
    Style(AddShape(doc, std::make_unique<page::SFigRect>(), x + 2, y + 2, 8, 8, container.id), 0x202020, 0x3050F0, 1);
    parent = container.id;
  }
  return WrittenAndRead(doc, "nested");
}

// `count` panel frames the size of the window, each holding a shape.
std::unique_ptr<page::SDoc> ManyFramesPage(int count) {
  page::SDoc doc;
  doc.SetPageSize(kWindowWidth, kWindowHeight);
  for (int k = 0; k < count; ++k) {
    const double shift = k % 16;
    SObj& frame = AddFrame(doc, std::make_unique<page::SFigRect>(), 640 + shift, 512 + shift, 1200, 960);
    Style(frame, 0x000000, 0xFFFFFF, 1);
    frame.props2D.fillColorMode = Prop2DVal::kColorNone;
    Style(AddShape(doc, std::make_unique<page::SFigOval>(), 400 + k % 500, 300 + k % 400, 80, 60, frame.id), 0x102030,
          0x40A0F0, 1);
  }
  return WrittenAndRead(doc, "frames");
}

// `count` small shapes, ovals and rectangles 10 × 10, outlined and filled
// in `colours` fill colours (0: each its own, from `firstColour` on),
// spread over a page the size of the window.
std::unique_ptr<page::SDoc> SmallShapesPage(int count, int colours = 64, int firstColour = 0, bool ownSizes = false) {
  page::SDoc doc;
  doc.SetPageSize(kWindowWidth, kWindowHeight);
  const std::vector<page::SPoint> places = Scribble(count, 23u);
  for (int k = 0; k < count; ++k) {
    std::unique_ptr<page::SFig> fig;
    if (k % 2)
      fig = std::make_unique<page::SFigOval>();
    else
      fig = std::make_unique<page::SFigRect>();
    const page::SPoint at = places[static_cast<std::size_t>(k)];
    // Sizes of their own from the places of other shapes: 8 to 14 pixels.
    const page::SPoint size = places[static_cast<std::size_t>((k * 7919 + 1) % count)];
    const double w = ownSizes ? 8 + 6 * size.x : 10, h = ownSizes ? 8 + 6 * size.y : 10;
    SObj& shape = AddShape(doc, std::move(fig), 10 + at.x * (kWindowWidth - 20), 10 + at.y * (kWindowHeight - 20), w, h);
    const int colour = colours > 0 ? k % colours : firstColour + k;
    Style(shape, 0x102030, 0x40A0F0 + static_cast<platform::COLORREF>(colour), 1);
  }
  return WrittenAndRead(doc, "small");
}

// An A4 page holding one text shape of large lines across the page.
std::unique_ptr<page::SDoc> TextPage() {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  auto fig = pagetest::MakeText("A heading set large across the page, and a second line of words below it.", false);
  page::STextSettings settings = fig->GetSettings();
  settings.size = 40;
  fig->ApplySettings(settings);
  AddShape(doc, std::move(fig), 297, 421, 500, 300);
  return WrittenAndRead(doc, "text");
}

// An A4 page holding one picture (800 × 600, a photo-like pattern) turned
// by 20 degrees across the page.
std::unique_ptr<page::SDoc> TurnedPicturePage() {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  auto image = std::make_unique<platform::Image>(800, 600, 32, true);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      image->SetBgra(x, y, {static_cast<std::uint8_t>(x * 255 / 800), static_cast<std::uint8_t>((x / 9 + y / 7) % 2 ? 200 : 60),
                            static_cast<std::uint8_t>(y * 255 / 600), 255});
  auto picture = std::make_unique<page::SFigPic>();
  picture->SetPicture(std::move(image), false, false);
  SObj& object = AddShape(doc, std::move(picture), 297, 421, 480, 360);
  object.placement.angle = 0.35;
  return WrittenAndRead(doc, "picture");
}

// An A4 page holding one filled oval across the middle of the page with
// the effect values given.
std::unique_ptr<page::SDoc> EffectPage(const std::function<void(Prop2DVal&)>& effect, const std::string& name) {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  SObj& oval = AddShape(doc, std::make_unique<page::SFigOval>(), 297, 421, 420, 300);
  Style(oval, 0x202060, 0x40A0F0, 3);
  Prop2DVal v = oval.props2D;
  effect(v);
  oval.ApplyProp2D(v, false);
  return WrittenAndRead(doc, name);
}

std::unique_ptr<page::SDoc> ShadowedPage() {
  return EffectPage([](Prop2DVal& v) { v.effectColorMode = 0, v.effectX = v.effectY = 100, v.effectBlur = 200; },
                    "shadowed");
}

std::unique_ptr<page::SDoc> BlurredPage() {
  return EffectPage([](Prop2DVal& v) { v.wholeBlur = 100; }, "blurred");
}

// An A4 page of four panels in two rows, each a panel frame holding an oval
// with a blurred drop shadow (blur 6, 14, 22 and 30) and a rectangle
// blurred whole, and one large oval across the panels with a shadow
// blurred by 60.
std::unique_ptr<page::SDoc> EffectsPage() {
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  constexpr double kMarginX = 30, kMarginY = 36, kGap = 10;
  const double w = (595 - 2 * kMarginX - kGap) / 2, h = (842 - 2 * kMarginY - kGap) / 2;
  for (int k = 0; k < 4; ++k) {
    const double x = kMarginX + (k % 2) * (w + kGap) + w / 2, y = kMarginY + (k / 2) * (h + kGap) + h / 2;
    SObj& frame = AddFrame(doc, std::make_unique<page::SFigRect>(), x, y, w, h);
    Style(frame, 0x000000, 0xFFFFFF, 3);
    SObj& oval = AddShape(doc, std::make_unique<page::SFigOval>(), x - w / 6, y - h / 6, w * 0.5, h * 0.4, frame.id);
    Style(oval, 0x402010, 0x60A0F0 + 0x10 * k, 2);
    Shadow(oval, 8, 6 + 8 * k);
    SObj& blurred = AddShape(doc, std::make_unique<page::SFigRect>(), x + w / 5, y + h / 5, w * 0.45, h * 0.35, frame.id);
    Style(blurred, 0x204020, 0xA0E0A0 - 0x1000 * k, 2);
    Prop2DVal v = blurred.props2D;
    v.wholeBlur = 4 + 2 * k;
    blurred.ApplyProp2D(v, false);
  }
  SObj& large = AddShape(doc, std::make_unique<page::SFigOval>(), 297, 421, 360, 260);
  Style(large, 0x202060, 0xF0C040, 3);
  Shadow(large, 20, 60);
  return WrittenAndRead(doc, "effects");
}

using pagebench::Compare;
using pagebench::ScrollOnEveryDraw;
using pagebench::Side;

void BM_ZoomedPanels(benchmark::State& state) {
  Side at100(PanelPage(), 100), zoomed(PanelPage(), static_cast<int>(state.range(0)));
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_ZoomedPanels)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(10);

// The headline: a page of panels as people make them, redrawn at the zoom
// against its 100 % redraw.
void BM_ZoomedRealPanels(benchmark::State& state) {
  Side at100(RealPanelPage(), 100), zoomed(RealPanelPage(), static_cast<int>(state.range(0)));
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_ZoomedRealPanels)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same page scrolled 48 pixels further down before each zoomed draw:
// each a part of the page not drawn before at the zoom, as the first
// scroll over a page is, against the 100 % redraw.
void BM_ZoomedRealPanelsScrolled(benchmark::State& state) {
  Side at100(RealPanelPage(), 100), zoomed(RealPanelPage(), static_cast<int>(state.range(0)));
  ScrollOnEveryDraw(zoomed);
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_ZoomedRealPanelsScrolled)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(10);

// The page of blurred shadows and blurs at 400 % against its 100 % draw:
// redrawn (scrolled:0), and scrolled 48 pixels further before each zoomed
// draw (scrolled:1: the strip shown anew worked out from what is kept of
// the window before).
void BM_EffectsPage(benchmark::State& state) {
  Side at100(EffectsPage(), 100), zoomed(EffectsPage(), 400);
  if (state.range(0) != 0) ScrollOnEveryDraw(zoomed);
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_EffectsPage)->ArgName("scrolled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DottedLine(benchmark::State& state) {
  Side pageSized(DottedPage(595), 100), huge(DottedPage(250000), 100);
  Compare(state, pageSized, huge);
}
BENCHMARK(BM_DottedLine)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeepNesting(benchmark::State& state) {
  const bool frames = state.range(0) != 0;
  Side flat(NestedPage(1000, frames, false), 100), deep(NestedPage(1000, frames, true), 100);
  Compare(state, flat, deep);
}
BENCHMARK(BM_DeepNesting)->ArgName("frames")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ManyFrames(benchmark::State& state) {
  Side few(ManyFramesPage(300), 100), many(ManyFramesPage(3000), 100);
  Compare(state, few, many, 0.1);
}
BENCHMARK(BM_ManyFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManySmallShapes(benchmark::State& state) {
  Side few(SmallShapesPage(2000), 100), many(SmallShapesPage(20000), 100);
  Compare(state, few, many, 0.1);
}
BENCHMARK(BM_ManySmallShapes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each draw the first at its zoom (101 %, 102 %, ... for the 2,000 in turn
// with the 20,000): nothing drawn before at that zoom serves, neither the
// other side's shapes (the 20,000 with colours of their own take none of
// the 2,000's).
void BM_ManySmallShapesFirstDraw(benchmark::State& state) {
  const int sizes = static_cast<int>(state.range(0));  // 0 alike, 1 their own, 2 the control
  const bool own = sizes != 0;
  Side few(SmallShapesPage(2000, 64, 0, own), 100), many(SmallShapesPage(20000, 64, 0, own), 100);
  auto zoom = std::make_shared<int>(100);
  const auto anew = [zoom, sizes](Side& side) {
    side.Zoom(++*zoom);
    if (sizes == 2) page::SKeptPictures::Shared().Forget();
  };
  few.change = anew, many.change = anew;
  page::SKeptPictures::Shared().Forget();
  Compare(state, few, many, 0.1);
  // What a first draw of the 20,000 leaves kept (untimed).
  many.change(many);
  if (!many.Draw()) state.SkipWithError("a draw failed");
  state.counters["b_kept"] = static_cast<double>(page::SKeptPictures::Shared().Count());
}
BENCHMARK(BM_ManySmallShapesFirstDraw)
    ->ArgName("sizes")
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// The 20,000 shapes of sizes of their own drawn the first time (the kept
// pictures put out before each draw) against drawn again (every picture
// kept: an untimed draw just before), the same page at the same zoom.
void BM_SmallShapesFirstDrawAgainstRedraw(benchmark::State& state) {
  Side again(SmallShapesPage(20000, 64, 0, true), 100), first(SmallShapesPage(20000, 64, 0, true), 100);
  again.change = [](Side& side) {
    if (!side.Draw()) side.doc.reset();
  };
  first.change = [](Side&) { page::ForgetKeptPictures(); };
  Compare(state, again, first);
}
BENCHMARK(BM_SmallShapesFirstDrawAgainstRedraw)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_ZoomedText(benchmark::State& state) {
  Side at100(TextPage(), 100), zoomed(TextPage(), static_cast<int>(state.range(0)));
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_ZoomedText)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TurnedPicture(benchmark::State& state) {
  Side at100(TurnedPicturePage(), 100), zoomed(TurnedPicturePage(), static_cast<int>(state.range(0)));
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_TurnedPicture)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each draw of the zoomed side the first at its zoom: nothing kept of the
// draw before it serves.
void BM_TurnedPictureZoomedAnew(benchmark::State& state) {
  const int zoom = static_cast<int>(state.range(0));
  Side at100(TurnedPicturePage(), 100), zoomed(TurnedPicturePage(), zoom);
  zoomed.change = [zoom](Side& side) { side.Zoom(side.view.zoom == zoom ? zoom - 10 : zoom); };
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_TurnedPictureZoomedAnew)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(6);

// The zoomed window scrolled down by 48 pixels and back, in turn.
void BM_TurnedPictureScrolled(benchmark::State& state) {
  Side at100(TurnedPicturePage(), 100), zoomed(TurnedPicturePage(), static_cast<int>(state.range(0)));
  const platform::RECT first = zoomed.window;
  zoomed.change = [first](Side& side) {
    const int dy = side.window.top == first.top ? 48 : 0;
    side.window = {first.left, first.top + dy, first.right, first.bottom + dy};
  };
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_TurnedPictureScrolled)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_ShadowedShape(benchmark::State& state) {
  Side at100(ShadowedPage(), 100), zoomed(ShadowedPage(), static_cast<int>(state.range(0)));
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_ShadowedShape)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BlurredShape(benchmark::State& state) {
  Side at100(BlurredPage(), 100), zoomed(BlurredPage(), static_cast<int>(state.range(0)));
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_BlurredShape)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShadowedShapeScrolled(benchmark::State& state) {
  Side at100(ShadowedPage(), 100), zoomed(ShadowedPage(), static_cast<int>(state.range(0)));
  ScrollOnEveryDraw(zoomed);
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_ShadowedShapeScrolled)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(6);

// The first scrolls a user meets: each scrolled row at 400 % run again as a
// new process, five rounds (FreshScrolls.h): the page of panels as people
// make them (at most 1.5), the effects page (at most 2, and 64 MB more)
// and the shadowed shape (at most 2).
void BM_FirstScrollsInFreshProcess(benchmark::State& state) {
  static const char* const kRows[] = {"BM_ZoomedRealPanelsScrolled/400", "BM_EffectsPage/scrolled:1",
                                      "BM_ShadowedShapeScrolled/400"};
  pagebench::CompareInFreshProcesses(state, kRows[state.range(0)]);
}
BENCHMARK(BM_FirstScrollsInFreshProcess)->ArgName("page")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BlurredShapeScrolled(benchmark::State& state) {
  Side at100(BlurredPage(), 100), zoomed(BlurredPage(), static_cast<int>(state.range(0)));
  ScrollOnEveryDraw(zoomed);
  Compare(state, at100, zoomed);
}
BENCHMARK(BM_BlurredShapeScrolled)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
