/*
 * Builds the property bars' popup menus as lists of MenuEntry, numbering the items in turn from
 * the first command id of each menu.
 */
#include "app/bars/PropBarMenus.h"

#include <initializer_list>

namespace app {
namespace {

// Items numbered from `first`; a null text is a separator.
std::vector<MenuEntry> Numbered(int first, std::initializer_list<const char*> texts) {
  std::vector<MenuEntry> entries;
  int command = first;
  for (const char* text : texts) {
    // A separator gets command 0 and no text, and it does not advance the numbering. In the line
    // style menu "縦太" is therefore 34101, though it is the third entry.
    if (text == nullptr)
      entries.push_back(MenuEntry{0, {}});
    else
      entries.push_back(MenuEntry{command++, text});
  }
  return entries;
}

}  // namespace

std::vector<MenuEntry> LineStyleMenu() {
  return Numbered(kLineStyleFirst,
                  {"等幅", nullptr, "縦太", "横太", "右太", "左太", "格子", nullptr, "点線", "破線", "鎖線"});
}

std::vector<MenuEntry> ArrowMenu() { return Numbered(kArrowFirst, {"なし", "終点", "始点", "両端"}); }

std::vector<MenuEntry> EdgeQualityMenu() { return Numbered(kEdgeQualityFirst, {"普通", "ややきれい", "きれい"}); }

std::vector<MenuEntry> ShadingMenu() { return Numbered(kShadingFirst, {"なめらか", "３階調", "２階調", "べた塗り"}); }

}  // namespace app
