#pragma once
// The pages of 3D figures the benchmarks open: `figures` standard figures
// (240 × 320 each) on an A4 page at 72 dpi, five a row, rows overlapping.
// The benchmark target defines PENNET_FIGURE_DATA (the build's figure
// folder) and links pennet_page and pennet_facade.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"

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

// The page file of `figures` figures in the temporary folder, written once
// per count and run.
inline std::string FigurePageFile(int figures) {
  StartFiguresOnce();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pennet-figure-bench-" + std::to_string(figures) + ".pnt");
  static std::vector<int> written;
  if (std::find(written.begin(), written.end(), figures) != written.end()) return path.string();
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
  written.push_back(figures);
  return path.string();
}

}  // namespace pagebench
