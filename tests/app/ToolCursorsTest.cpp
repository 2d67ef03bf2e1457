// The cursor of each tool, by what lies under the pointer.
#include <gtest/gtest.h>

#include "app/view/ToolCursors.h"
#include "platform/process/Hooks.h"

namespace {

using app::CursorSituation;

// One row of the table: the situation handed to ToolCursorId and the cursor id it must return.
struct CursorCase {
  CursorSituation at;
  // Kept as int so rows can mix app ids, platform ids and bare numbers.
  int cursor;
};

TEST(ToolCursors, EachToolShowsItsCursor) {
  // Rows vary the situation from the plain {0, false, false, -1, 0}. A true second field gives the
  // hand even with the third field set, handles 2, 5, 8 and 12 pick their own cursors, and tool
  // 100 falls back to the platform arrow.
  const CursorCase cases[] = {
      {{0, true, true, -1, 0}, app::kCursorHand},  // Space wins over everything
      {{4, true, false, -1, 0}, app::kCursorHand},
      {{0, false, true, -1, 0}, platform::kCursorSizeAll},
      {{0, false, true, 2, 0}, app::kCursorSizeCorner},
      {{0, false, true, 5, 0}, app::kCursorSizeSide},
      {{0, false, true, 8, 0}, app::kCursorRotate},
      {{0, false, true, 12, 0}, app::kCursorSpecial},
      {{0, false, false, -1, 0}, platform::kCursorArrow},
      {{1, false, false, -1, 0}, app::kCursorOutputFrame},
      {{12, false, false, -1, 0}, app::kCursorOutputFrame},
      {{2, false, false, -1, 0}, app::kCursorDraw},
      {{11, false, false, -1, 0}, app::kCursorDraw},
      {{9, false, false, -1, 0}, app::kCursorFreeHand},
      {{10, false, false, -1, 0}, app::kCursorFreeHand},
      {{13, false, false, -1, 0}, app::kCursorRotate},
      {{14, false, false, -1, 0}, app::kCursorSpecial},
      {{13, false, true, -1, 0}, app::kCursorRotate},
      {{14, false, true, -1, 0}, app::kCursorSpecial},
      {{13, false, true, -1, 1}, 2018},
      {{14, false, true, -1, 3}, 168},
      {{13, false, true, -1, 5}, 2019},
      {{14, false, true, -1, 7}, 2022},
      {{13, false, true, -1, 9}, platform::kCursorArrow},
      {{15, false, false, -1, 0}, app::kCursorEyedropper},
      {{16, false, false, -1, 0}, app::kCursorBucket},
      {{100, false, false, -1, 0}, platform::kCursorArrow},
  };
  // Each failure prints the row's tool and handle, since many rows expect the same cursor and
  // differ only in those fields.
  for (const CursorCase& c : cases)
    EXPECT_EQ(app::ToolCursorId(c.at), c.cursor) << "tool " << c.at.tool << " handle " << c.at.handle;
}

}  // namespace
