/*
 * Pure helpers behind the custom controls, free of widgets so they can be checked alone. Picture
 * buttons pick a skin frame from their state by a fixed priority and grey disabled pictures pixel
 * by pixel. The palette's colour table is addressed by column and row, which PaletteCommand packs
 * into a command id and ChoosePaletteCommand unpacks again; LayOutPalette builds the popup's
 * rectangles that PaletteItemAt hit-tests. The remaining helpers map menu commands to positions
 * and widths, angle-pad points to angles and back with snapping, and slider presses to jump
 * values.
 */
#include "app/controls/ControlLogic.h"

#include <algorithm>
#include <cstdlib>

namespace app {

// ---- picture buttons ----------------------------------------------------

int ChooseButtonFrame(const ButtonLook& look) {
  // A shown check beats every other state, disabled included: checked and hovered gives
  // kFrameCheckedHover, checked alone kFramePressed. Pressed is tested before disabled, so a
  // pressed disabled button shows the pressed frame.
  if (look.checked && look.checkedShows) return look.hovered ? kFrameCheckedHover : kFramePressed;
  if (look.pressed) return kFramePressed;
  if (look.disabled) return kFrameDisabled;
  if (look.hovered) return kFrameHover;
  if (look.focused && look.focusLook) return kFrameFocused;
  return kFrameNormal;
}

platform::Bgra DisabledPixel(platform::Bgra pixel) {
  // Capped at the alpha: a colour byte above its alpha is no premultiplied
  // pixel and would brighten the edges when blended.
  const int grey = std::min({(pixel.r + pixel.g + pixel.b) / 2, 255, static_cast<int>(pixel.a)});
  const auto g = static_cast<std::uint8_t>(grey);
  return platform::Bgra{g, g, g, pixel.a};
}

void GreyOutPicture(platform::Image& picture) {
  // Only 32-bit pictures are changed; a null picture or any other depth is left as it is.
  if (picture.IsNull() || picture.Bpp() != 32) return;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) picture.SetBgra(x, y, DisabledPixel(picture.GetBgra(x, y)));
}

// ---- colour palette -----------------------------------------------------

namespace {

// RGB hex, column by column, rows 0 to 8.
constexpr std::uint32_t kPaletteRgb[kPaletteColumns][kPaletteRows] = {
    {0xFFFFFF, 0x420000, 0x730000, 0xAD0000, 0xDE0000, 0xFF0000, 0xFF6363, 0xFF9C9C, 0xFFCECE},
    {0x000000, 0x633100, 0x9C3100, 0xCE3100, 0xFF3100, 0xFF6300, 0xFF6331, 0xFF9C63, 0xFFCE9C},
    {0x212121, 0x9C6300, 0xCE9C00, 0xFFCE00, 0xFFFF00, 0xFFFF31, 0xFFFF63, 0xFFFF9C, 0xFFFFCE},
    {0x424242, 0x002100, 0x004200, 0x006300, 0x008C00, 0x00EF00, 0x63FF63, 0x9CFF9C, 0xCEFFCE},
    {0x525252, 0x003131, 0x316363, 0x006363, 0x009C9C, 0x00CECE, 0x63CECE, 0x63FFCE, 0x9CFFCE},
    {0x737373, 0x00319C, 0x0031FF, 0x0063FF, 0x009CFF, 0x00CEFF, 0x63FFFF, 0x9CFFFF, 0xCEFFFF},
    {0xBDBDBD, 0x000052, 0x000073, 0x0000AD, 0x0000DE, 0x3163FF, 0x319CFF, 0x63CEFF, 0x9CCEFF},
    {0xDEDEDE, 0x310063, 0x63009C, 0x63319C, 0x9C00CE, 0x9C31FF, 0x9C63FF, 0x9C9CFF, 0xCECEFF},
    {0xEFEFEF, 0x630063, 0x63009C, 0xCE009C, 0xFF009C, 0xFF31CE, 0xFF63FF, 0xFF9CFF, 0xFFCEFF},
};

}  // namespace

COLORREF PaletteColor(int column, int row) {
  // Column is the first index because the table is listed column by column; nothing checks the
  // bounds, so both must be 0 to 8.
  const std::uint32_t rgb = kPaletteRgb[column][row];
  // The shifts take red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; for example
  // 0x123456 gives r 0x12, g 0x34, b 0x56.
  return platform::MakeRgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb));
}

// Example: column 3, row 4 gives 11100 + 30 + 4 = 11134. Rows stop at 8, so each column's ninth id
// is never a cell.
int PaletteCommand(int column, int row) { return kPaletteFirst + 10 * column + row; }

PaletteChoice ChoosePaletteCommand(int commandId) {
  // The named ids are matched before the arithmetic, because 11202 would otherwise unpack to
  // column 10, row 2.
  if (commandId < kPaletteFirst || commandId > kPaletteLast) return {};
  switch (commandId) {
    case kPaletteOther: return {PaletteAction::kAskColor, 0};
    case kPaletteMode1: return {PaletteAction::kMode1, 0};
    case kPaletteMode2: return {PaletteAction::kMode2, 0};
    default: break;
  }
  // Example: 11134 gives column 3, row 4; 11109 gives row 9 and 11200 (the spacer) gives column
  // 10, both answered with kNone below.
  const int column = (commandId - kPaletteFirst) / 10;
  const int row = (commandId - kPaletteFirst) % 10;
  // Ids of the range that name no cell (row 9, the spacers) change nothing.
  if (column >= kPaletteColumns || row >= kPaletteRows) return {PaletteAction::kNone, 0};
  return {PaletteAction::kSetColor, PaletteColor(column, row)};
}

std::vector<PaletteItem> LayOutPalette(bool shortPalette) {
  std::vector<PaletteItem> items;
  // Left advances one cell width per column, so after the loop it is 9 × 14 = 126, where the
  // button column starts.
  int left = 0;
  for (int column = 0; column < kPaletteColumns; ++column, left += kPaletteCellWidth) {
    int top = 0;
    for (int row = 0; row < kPaletteRows; ++row) {
      // A spacer precedes every colour but the first of a column and is disabled, so a column is 9
      // × 14 + 8 × 3 = 150 pixels tall.
      if (row > 0) {
        items.push_back({kPaletteSpacer, RECT{left, top, left + kPaletteCellWidth, top + kPaletteSpacerHeight}, false});
        top += kPaletteSpacerHeight;
      }
      items.push_back({PaletteCommand(column, row), RECT{left, top, left + kPaletteCellWidth, top + kPaletteCellHeight}});
      top += kPaletteCellHeight;
    }
  }
  // The button column starts again from the top.
  int top = 0;
  auto add = [&](int id, int height, bool enabled) {
    items.push_back({id, RECT{left, top, left + kPaletteButtonWidth, top + height}, enabled});
    top += height;
  };
  // Zero height: top equals bottom, so PaletteItemAt can never return this item.
  add(kPaletteEmpty, 0, false);
  add(kPaletteOther, kPaletteButtonHeight, true);
  // The full column is 31 + 3 + 31 + 3 + 31 = 99 pixels tall, the short one 31.
  if (!shortPalette) {
    add(kPaletteSpacer, kPaletteSpacerHeight, false);
    add(kPaletteMode1, kPaletteButtonHeight, true);
    add(kPaletteSpacer, kPaletteSpacerHeight, false);
    add(kPaletteMode2, kPaletteButtonHeight, true);
  }
  return items;
}

const PaletteItem* PaletteItemAt(const std::vector<PaletteItem>& items, POINT point) {
  for (const PaletteItem& item : items) {
    const RECT& r = item.rect;
    // Rectangles are half-open, so a shared edge belongs to the item to its right or below; the
    // first match in layout order wins.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return &item;
  }
  return nullptr;
}

bool IsLightColor(COLORREF color) {
  // Any one test suffices: (100, 0, 0) and (0, 0, 255) count as light, (0, 0, 150) as dark.
  return platform::GetRValue(color) >= 90 || platform::GetGValue(color) >= 90 || platform::GetBValue(color) >= 200;
}

// ---- menu buttons -------------------------------------------------------

std::optional<int> MenuPositionOfCommand(const std::vector<MenuEntry>& entries, int commandId) {
  // Without this, looking up 0 would answer the first separator's position.
  if (commandId == 0) return std::nullopt;  // separators are no commands
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].commandId == commandId) return static_cast<int>(i) + 1;
  return std::nullopt;
}

std::string MenuTextAt(const std::vector<MenuEntry>& entries, int position) {
  // Zero, negative and past-the-end positions all give the empty string.
  if (position < 1 || position > static_cast<int>(entries.size())) return {};
  return entries[static_cast<std::size_t>(position) - 1].text;
}

namespace {

// One width per command from kLineWidthFirst to kLineWidthLast; the assertion keeps the 13 entries
// matched to the 13 ids.
constexpr int kLineWidths[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24};
static_assert(std::size(kLineWidths) == kLineWidthLast - kLineWidthFirst + 1);

}  // namespace

std::vector<MenuEntry> LineWidthMenu() {
  std::vector<MenuEntry> menu;
  for (int i = 0; i < static_cast<int>(std::size(kLineWidths)); ++i)
    menu.push_back({kLineWidthFirst + i, i == 0 ? "1pt" : std::to_string(kLineWidths[i]) + " pt"});
  // The popup ends with the dialog item (position 14), a separator (15) and automatic (16).
  menu.push_back({kLineWidthOther, "その他..."});
  menu.push_back({0, {}});
  menu.push_back({kLineWidthAuto, "自動"});
  return menu;
}

std::optional<int> LineWidthOfCommand(int commandId) {
  // Example: 32803 is index 7, which is 10 points.
  if (commandId >= kLineWidthFirst && commandId <= kLineWidthLast) return kLineWidths[commandId - kLineWidthFirst];
  if (commandId == kLineWidthAuto) return 0;
  return std::nullopt;
}

// ---- angle pad ----------------------------------------------------------

PadAngles PadAnglesAtPoint(POINT point, int width, int height) {
  // A pad without area gives (0, 0) instead of dividing by zero.
  if (width <= 0 || height <= 0) return {};
  // Example: width 200, x 50 gives 50 × 360 / 200 − 180 = −90. Points outside the pad give angles
  // outside the ranges; nothing clamps them.
  return PadAngles{point.x * 360 / width - 180, point.y * 180 / height - 90};
}

POINT PadPointOfAngles(PadAngles angles, int width, int height) {
  // The inverse of PadAnglesAtPoint: horizontal −90 on width 200 gives 200 × 90 / 360 = 50.
  // Truncation can shift a round trip by one unit.
  return POINT{width * (angles.horizontal + 180) / 360, height * (angles.vertical + 90) / 180};
}

namespace {

// The angle moved to its nearest multiple of 90, given its remainder
// (which has the angle's sign) lies within 10 of one.
int SnappedAngle(int angle) {
  // % keeps the angle's sign: −95 gives r −5 and −90; 85 gives 85 + 5 = 90; −85 gives −85 − 5 =
  // −90.
  const int r = angle % 90;
  if (std::abs(r) <= 10) return angle - r;
  return angle + (r > 0 ? 90 - r : -90 - r);
}

bool NearRightAngle(int angle) {
  // Within 10 on either side of a multiple of 90: 172 leaves 82 and counts as near, 135 leaves 45
  // and does not.
  const int r = std::abs(angle % 90);
  return r <= 10 || r >= 80;
}

}  // namespace

bool SnapAngles(int& horizontal, int& vertical) {
  // Both must be near, or neither is changed.
  if (!NearRightAngle(horizontal) || !NearRightAngle(vertical)) return false;
  horizontal = SnappedAngle(horizontal);
  vertical = SnappedAngle(vertical);
  return true;
}

std::array<POINT, 15> PadSnapPoints(int width, int height) {
  std::array<POINT, 15> points{};
  // Index row × 5 + column. Example: width 200, height 100 gives x 0, 50, 100, 150, 200 and y 0,
  // 50, 100.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 5; ++column)
      points[static_cast<std::size_t>(row * 5 + column)] = POINT{width * column / 4, height * row / 2};
  return points;
}

// ---- slider -------------------------------------------------------------

bool SliderPressHandled(POINT point, const RECT& channel, const RECT& thumb) {
  // Example: channel left 10 and right 190, thumb top 5 and bottom 25. A press at (200, 3) counts,
  // being above the thumb's top; (200, 10) does not; any press at y 25 or lower does not.
  return point.x >= channel.left && point.y < thumb.bottom && (point.x < channel.right || point.y < thumb.top);
}

RECT SliderUsableChannel(const RECT& channel, int thumbWidth) {
  RECT usable = channel;
  // Integer halves: channel 0 to 200 with a thumb of 11 gives 5 to 195.
  usable.left += thumbWidth / 2;
  usable.right -= thumbWidth / 2;
  return usable;
}

int SliderPixelOfValue(int value, int minimum, int maximum, const RECT& usable) {
  if (maximum <= minimum) return usable.left;
  // The product is taken in long long so that wide ranges cannot overflow int. Example: value 50
  // of 0 to 100 on 5 to 195 gives 5 + 50 × 190 / 100 = 100. Values outside the range are not
  // clamped.
  const long long offset = static_cast<long long>(value - minimum) * usable.Width() / (maximum - minimum);
  return usable.left + static_cast<int>(offset);
}

std::optional<int> SliderJumpValue(int x, int current, int minimum, int maximum, const RECT& usable) {
  // A slider narrower than its thumb has no channel to map onto.
  if (usable.Width() <= 0) return std::nullopt;
  // Example: thumb at pixel 100, a press at 102 gives no jump, a press at 104 does.
  if (std::abs(x - SliderPixelOfValue(current, minimum, maximum, usable)) <= 3) return std::nullopt;
  // Example: x 100 on usable 5 to 195 with range 0 to 100 gives 95 × 100 / 190 = 50.
  const long long value =
      minimum + static_cast<long long>(x - usable.left) * (maximum - minimum) / usable.Width();
  // std::clamp needs its low bound not above its high one, so an inverted range clamps every value
  // to minimum.
  return static_cast<int>(std::clamp<long long>(value, minimum, std::max(minimum, maximum)));
}

}  // namespace app
