#pragma once
// The pages of 3D figures the benchmarks open: `figures` standard figures
// (240 × 320 each) on an A4 page at 72 dpi, five a row, rows overlapping;
// and a page of four panels as people make them, each holding a posed
// figure. The benchmark target defines PENNET_FIGURE_DATA (the build's
// figure folder) and links pennet_page and pennet_facade.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/EngArrays.h"
#include "facade/KxLibAnim.h"
#include "facade/KxLibR.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigRect.h"

namespace pagebench {

inline constexpr int kFigurePageWidth = 595;  // A4 at 72 dpi
inline constexpr int kFigurePageHeight = 842;

// The program's 3D side, started once for the whole run.
inline void StartFiguresOnce() {
  static const bool started = [] {
    if (page::StartFigureService() != 0) std::fprintf(stderr, "the 3D side does not start\n");
    return true;
  }();
  (void)started;
}

// The page files a run wrote, removed when it ends.
struct WrittenPages {
  std::vector<int> figures;
  std::vector<std::filesystem::path> paths;
  ~WrittenPages() {
    std::error_code ignored;
    for (const std::filesystem::path& path : paths) std::filesystem::remove(path, ignored);
  }
};

// The page file of `figures` figures in the temporary folder, written once
// per count and run, under a name of the run's own (runs side by side
// would otherwise write one another's pages while they are read).
inline std::string FigurePageFile(int figures) {
  StartFiguresOnce();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("pennet-figure-bench-" + std::to_string(getpid()) + "-" + std::to_string(figures) + ".pnt");
  static WrittenPages written;
  if (std::find(written.figures.begin(), written.figures.end(), figures) != written.figures.end())
    return path.string();
  page::SDoc doc;
  doc.SetPageSize(kFigurePageWidth, kFigurePageHeight);
  for (int i = 0; i < figures; ++i) {
    const double x = 60 + (i % 5) * 118, y = 160 + (i / 5) * 170;
    int result = 0;
    std::unique_ptr<page::SObj> object =
        page::SDoc::MakeFigureObjectFromFile(std::string(PENNET_FIGURE_DATA) + "/standard_figure.Z4H", {x, y}, result,
                                             false);
    if (!object) {
      std::fprintf(stderr, "the standard figure cannot be opened\n");
      return path.string();
    }
    doc.AddObject(std::move(object), -1, -1);
  }
  if (page::SaveSDoc(doc, path.string()) != 0) std::fprintf(stderr, "the page cannot be saved\n");
  written.figures.push_back(figures);
  written.paths.push_back(path);
  return path.string();
}

// The standard figure as a new object centred at (x, y) in the container
// `parent` (-1 the page), posed by the pose file named (none: standing as
// it is stored); null when it cannot be made.
inline std::unique_ptr<page::SObj> StandardFigure(double x, double y, int parent, const std::string& pose) {
  int result = 0;
  std::unique_ptr<page::SObj> object = page::SDoc::MakeFigureObjectFromFile(
      std::string(PENNET_FIGURE_DATA) + "/standard_figure.Z4H", {x, y}, result, false);
  if (!object) return nullptr;
  object->parentId = parent;
  if (pose.empty()) return object;
  facade::KxLibR* scene = dynamic_cast<page::SFig3D&>(*object->fig).GetScene();
  facade::KxLibAnim holder;
  holder.InitWithNewPose();
  engine::PtrArray figures;
  if (scene == nullptr || holder.LoadPoseFile(std::string(PENNET_FIGURE_DATA) + "/" + pose) != 0 ||
      scene->CollectFigureObjects(-1, figures) < 0 || scene->ApplyPose(holder) != 0)
    return nullptr;
  scene->SelectNone();
  return object;
}

// A page of four panels as people make them, in two rows on an A4 page:
// each a panel frame (white, outlined) holding a background reaching past
// it and a standard figure posed its own way (standing, walking, sitting,
// arms raised). Without `firstFigure` the first panel (top left) holds its
// background alone. Written once per run and kind; the file's path.
inline std::string PanelFiguresPageFile(bool firstFigure = true) {
  StartFiguresOnce();
  const std::string name = firstFigure ? "panels" : "panels-no-first-figure";
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("pennet-figure-bench-" + std::to_string(getpid()) + "-" + name + ".pnt");
  static WrittenPages written;
  const int kind = firstFigure ? -1 : -2;
  if (std::find(written.figures.begin(), written.figures.end(), kind) != written.figures.end()) return path.string();
  page::SDoc doc;
  doc.SetPageSize(kFigurePageWidth, kFigurePageHeight);
  constexpr double kMarginX = 30, kMarginY = 36, kGap = 10;
  const double w = (kFigurePageWidth - 2 * kMarginX - kGap) / 2, h = (kFigurePageHeight - 2 * kMarginY - kGap) / 2;
  static const char* const kPoses[4] = {"pose_standing.pos", "pose_walking.pos", "pose_sitting.pos",
                                        "pose_arms_raised.pos"};
  static constexpr platform::COLORREF kBackgrounds[4] = {0xF0E0C8, 0xE8F0D0, 0xD8E8F8, 0xE0D8F0};
  for (int k = 0; k < 4; ++k) {
    const double x = kMarginX + (k % 2) * (w + kGap) + w / 2, y = kMarginY + (k / 2) * (h + kGap) + h / 2;
    auto frame = std::make_unique<page::SObj>();
    frame->SetFig(std::make_unique<page::SFigRect>(), true);
    frame->placement.x = x, frame->placement.y = y, frame->placement.width = w, frame->placement.height = h;
    frame->SetFlagsAll(page::kObjContainer | page::kObjFrame);
    page::Prop2DVal v = frame->props2D;
    v.lineColor = 0x000000, v.fillColor = 0xFFFFFF, v.lineWidth = 3;
    frame->ApplyProp2D(v, false);
    const int frameId = doc.AddObject(std::move(frame), -1, -1);
    auto background = std::make_unique<page::SObj>();
    background->SetFig(std::make_unique<page::SFigRect>(), true);
    background->placement.x = x + 20, background->placement.y = y - 30;
    background->placement.width = w + 40, background->placement.height = h * 0.8;
    background->parentId = frameId;
    v = background->props2D;
    v.lineColor = 0xE0E0E0, v.fillColor = kBackgrounds[k], v.lineWidth = 1;
    background->ApplyProp2D(v, false);
    doc.AddObject(std::move(background), -1, -1);
    if (k == 0 && !firstFigure) continue;
    std::unique_ptr<page::SObj> figure = StandardFigure(x, y + 10, frameId, kPoses[k]);
    if (!figure) {
      std::fprintf(stderr, "the standard figure cannot be opened or posed\n");
      return path.string();
    }
    doc.AddObject(std::move(figure), -1, -1);
  }
  if (page::SaveSDoc(doc, path.string()) != 0) std::fprintf(stderr, "the page cannot be saved\n");
  written.figures.push_back(kind);
  written.paths.push_back(path);
  return path.string();
}

}  // namespace pagebench
