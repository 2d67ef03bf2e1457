/*
 * Draws the handles of every marked, shown object over the finished page, in list order. The
 * document's mark list is read by list index and passed to one painter that works on both the
 * image and its Dc.
 */
#include "page/view/SelectionMarks.h"

#include <cstdint>
#include <vector>

#include "platform/drawing/MarkPainter.h"

namespace page {

void DrawSelectionMarks(platform::Image& image, platform::Dc& dc, SDoc& doc, const PageTransform& transform,
                        int tool) {
  std::vector<std::uint8_t> marks;
  doc.GetSelectionMarks(marks);
  platform::MarkPainter painter(image, dc);
  for (int i = 0; i < doc.GetObjectCount(); ++i) {
    SObj& object = *doc.GetObject(i);
    // A zero entry means unmarked; any other value is passed on as the mark kind.
    if (marks[static_cast<std::size_t>(i)] != 0 && !(object.flags & kObjHidden))
      object.DrawHandles(painter, transform, marks[static_cast<std::size_t>(i)], tool);
  }
}

}  // namespace page
