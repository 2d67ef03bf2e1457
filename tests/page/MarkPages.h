#pragma once
// Pages for the selection marks' tests: many shapes of every plain kind,
// straight and turned, some far smaller than a pixel, groups (also inside
// panel frames), panel frames with members, and a polygon and a line in
// point editing (whose extra handles draw marks of their own), all
// selected; and the windows that show all of them, some, or none.
#include <memory>
#include <string>
#include <vector>

#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace pagetest {

inline constexpr int kMarkPageWidth = 1280, kMarkPageHeight = 1024;

// `count` shapes spread over the page from `seed`; every object that
// select-all takes is selected, and the first of every third group has
// its group object unselected again (its members show the marks of a
// member of an unselected group).
std::unique_ptr<page::SDoc> MakeMarksPage(int count, unsigned seed);

// Shapes far smaller than a pixel and small turned ones, all selected,
// whose marks lie on, just inside and just outside the edges of the
// window showing the page at 100 % (the first of MarkWindows).
std::unique_ptr<page::SDoc> MakeEdgeMarksPage();

// A window of the page view: its zoom and the target rectangle the view
// draws (a page larger than the window starts at -left, -top).
struct MarkWindow {
  std::string name;
  int zoom;
  platform::RECT target;
};
// Every mark shows (the whole page at 100 % and 25 %), some show (parts
// of the page at 200 % and 400 %, cutting objects and marks at the
// window's edges), none show (the window beyond the page's far corner).
std::vector<MarkWindow> MarkWindows();

// The window of `target` in the view's drawing mode 0 with the selection
// marks drawn as the view drew them before: the page drawn without its
// selection, then over it each selected, shown object's marks through a
// device context, a call per mark, with the mark kind asked object by
// object (SDoc::GetSelectionMark).
platform::Image WindowWithMarksByDc(page::SView& view, page::SDoc& doc, const platform::RECT& target);

}  // namespace pagetest
