/*
 * Holds the application's whole menu layout as one constant table of rows in menu order: commands,
 * separators, submenu openers and the recent-files slot. Each row names its menu, its string id,
 * what it applies to, its enabling rule, whether it ticks and whether it runs on a held page.
 * Callers walk CommandRows to build the menus, use MenuBarMenus for the top-level order, and use
 * FindCommand to reach one command's row by id. Texts are read from the string table on each call;
 * the part before a tab is the menu text and the part after it is the shortcut. An optional last
 * field places a command on the palette.
 */
#include "app/base/CommandTable.h"

#include <algorithm>

#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"

namespace app {
namespace {

using enum CommandScope;
using enum StateRule;
constexpr RowKind kCmd = RowKind::kCommand;
// Both constants are simply true; they let the two boolean columns of a row read by meaning
// instead of as bare literals.
constexpr bool kTick = true;  // checkable
constexpr bool kHeld = true;  // runs on a held page

// A separator has neither an id nor a text; only the menu it sits in matters.
constexpr CommandRow Separator(MenuPlace menu) { return {RowKind::kSeparator, 0, menu, 0, kApplication, kAlways, false, false}; }
// A submenu row sits in `menu`, shows the string `title`, and opens `opens`. In the table, the
// rows that belong to the opened menu carry `opens` as their menu.
constexpr CommandRow Submenu(MenuPlace menu, MenuPlace opens, int title) {
  return {RowKind::kSubmenu, 0, menu, title, kApplication, kAlways, false, false, opens};
}

// The strings 20900 to 21005 hold the texts (resources/strings/strings.txt).
constexpr CommandRow kRows[] = {
    // kind, id, menu, text, applies to, state, checkable, on a held page, (submenu), (palette place)
    {kCmd, ID_FILE_NEW, kFileMenu, 20911, kApplication, kNotLaunched, false, false},
    {kCmd, ID_FILE_OPEN, kFileMenu, 20912, kApplication, kNotLaunched, false, false},
    {kCmd, ID_FILE_CLOSE, kFileMenu, 20913, kDocument, kActivePage, false, false},
    {kCmd, ID_FILE_SAVE, kFileMenu, 20914, kDocument, kSavable, false, false},
    {kCmd, ID_FILE_SAVE_AS, kFileMenu, 20915, kDocument, kActivePage, false, false},
    Separator(kFileMenu),
    {kCmd, ID_FILE_PRINT, kFileMenu, 20916, kDocument, kActivePage, false, false},
    {kCmd, ID_FILE_PRINT_PREVIEW, kFileMenu, 20917, kDocument, kActivePage, false, false},
    {kCmd, ID_FILE_PRINT_SETUP, kFileMenu, 20918, kApplication, kAlways, false, false},
    Separator(kFileMenu),
    {RowKind::kRecentFiles, ID_FILE_MRU_FILE1, kFileMenu, 0, kApplication, kAlways, false, false},
    {kCmd, ID_PERSON_COMPOSER, kFileMenu, 20919, kApplication, kAlways, false, false, kNoMenu, 1},
    Separator(kFileMenu),
    {kCmd, ID_APP_EXIT, kFileMenu, 20920, kApplication, kAlways, false, false},

    {kCmd, ID_EDIT_UNDO, kEditMenu, 20921, kPage, kAsksView, false, false, kNoMenu, 2},
    {kCmd, ID_EDIT_REDO, kEditMenu, 20922, kPage, kAsksView, false, false, kNoMenu, 3},
    Separator(kEditMenu),
    {kCmd, ID_EDIT_CUT, kEditMenu, 20923, kPage, kHasSelection, false, false},
    {kCmd, ID_EDIT_COPY, kEditMenu, 20924, kPage, kHasSelection, false, false},
    {kCmd, ID_EDIT_PASTE, kEditMenu, 20925, kPage, kAsksView, false, false},
    {kCmd, ID_EDIT_DELETE, kEditMenu, 20926, kPage, kHasSelection, false, false},
    Separator(kEditMenu),
    {kCmd, ID_SELECT_ALL, kEditMenu, 20927, kPage, kHasObjects, false, false},
    {kCmd, ID_SELECT_NONE, kEditMenu, 20928, kPage, kHasSelection, false, false},
    {kCmd, ID_SELECT_PICTURES, kEditMenu, 20929, kPage, kHasObjects, false, false},
    {kCmd, ID_SELECT_2D, kEditMenu, 20930, kPage, kHasObjects, false, false},
    {kCmd, ID_SELECT_3D, kEditMenu, 20931, kPage, kHasObjects, false, false},
    {kCmd, ID_SELECT_TEXTS, kEditMenu, 20932, kPage, kHasObjects, false, false},
    {kCmd, ID_SELECT_FRAME_CONTENTS, kEditMenu, 20933, kPage, kHasSelection, false, false},
    {kCmd, ID_SELECT_FRAMES_OF_SELECTION, kEditMenu, 20934, kPage, kHasSelection, false, false},
    Separator(kEditMenu),
    Submenu(kEditMenu, kInsertMenu, 20907),
    {kCmd, ID_INSERT_PICTURE, kInsertMenu, 20935, kPage, kAlways, false, false},
    {kCmd, ID_INSERT_3D, kInsertMenu, 20936, kPage, kAlways, false, false},
    {kCmd, ID_INSERT_TEXT, kInsertMenu, 20937, kPage, kAlways, false, false},
    {kCmd, ID_INSERT_PAGE, kInsertMenu, 20938, kPage, kAlways, false, false},
    {kCmd, ID_OPTIONS, kEditMenu, 20939, kApplication, kAlways, false, false},

    Submenu(kViewMenu, kZoomMenu, 20909),
    {kCmd, ID_ZOOM_400, kZoomMenu, 20940, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_300, kZoomMenu, 20941, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_200, kZoomMenu, 20942, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_150, kZoomMenu, 20943, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_100, kZoomMenu, 20944, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_75, kZoomMenu, 20945, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_50, kZoomMenu, 20946, kPage, kAsksView, kTick, kHeld},
    {kCmd, ID_ZOOM_25, kZoomMenu, 20947, kPage, kAsksView, kTick, kHeld},
    Separator(kZoomMenu),
    {kCmd, ID_ZOOM_IN, kZoomMenu, 20948, kPage, kAsksView, false, kHeld},
    {kCmd, ID_ZOOM_OUT, kZoomMenu, 20949, kPage, kAsksView, false, kHeld},
    {kCmd, ID_GRID_SETTINGS, kViewMenu, 20950, kPage, kAlways, false, false},
    {kCmd, ID_GRID_SHOW, kViewMenu, 20951, kPage, kAsksView, kTick, false},
    {kCmd, ID_GRID_SNAP, kViewMenu, 20952, kPage, kAsksView, kTick, false},
    Separator(kViewMenu),
    // The bars' toggles; which bar each shows is the bars' table
    // (window/CSMainFrame_Bars.cpp).
    {kCmd, ID_VIEW_TOOLBAR, kViewMenu, 20953, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_ATMOSPHERE_BAR, kViewMenu, 20954, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_3D_BAR, kViewMenu, 20955, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_LIBRARY_BAR, kViewMenu, 20956, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_2D_BAR, kViewMenu, 20957, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_LIGHT_BAR, kViewMenu, 20958, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_LIST_BAR, kNoMenu, kStrBarList, kBar, kBarShown, kTick, false},
    {kCmd, ID_VIEW_STATUS_BAR, kViewMenu, 20959, kBar, kBarShown, kTick, false},

    {kCmd, ID_GROUP, kObjectMenu, 20960, kPage, kAsksView, false, false},
    {kCmd, ID_UNGROUP, kObjectMenu, 20961, kPage, kAsksView, false, false},
    {kCmd, ID_TO_FRONT, kObjectMenu, 20962, kPage, kHasSelection, false, false},
    {kCmd, ID_TO_BACK, kObjectMenu, 20963, kPage, kHasSelection, false, false},
    {kCmd, ID_HIDE, kObjectMenu, 20964, kPage, kHasSelection, false, false},
    {kCmd, ID_SHOW_ALL, kObjectMenu, 20965, kPage, kHasObjects, false, false},
    Separator(kObjectMenu),
    {kCmd, ID_FRAME_SET, kObjectMenu, 20966, kPage, kAsksView, false, false},
    {kCmd, ID_FRAME_RELEASE, kObjectMenu, 20967, kPage, kAsksView, false, false},
    {kCmd, ID_FRAME_VOID, kObjectMenu, 20968, kPage, kAsksView, false, false},
    {kCmd, ID_FRAME_INSERT, kObjectMenu, 20969, kPage, kAsksView, false, false},
    {kCmd, ID_FRAME_TAKE_OUT, kObjectMenu, 20970, kPage, kAsksView, false, false},
    Separator(kObjectMenu),
    {kCmd, ID_SIZE_AND_POSITION, kObjectMenu, 20971, kPage, kHasSelection, false, false},
    {kCmd, ID_MIRROR, kObjectMenu, 20972, kPage, kHasSelection, false, false},
    {kCmd, ID_EDIT_CONTENT, kObjectMenu, 20973, kPage, kAsksView, false, false},
    {kCmd, ID_EDIT_POINTS, kObjectMenu, 20974, kPage, kAsksView, false, false},
    {kCmd, ID_CONVERT_TO_PICTURE, kObjectMenu, 20975, kPage, kAsksView, false, false},
    {kCmd, ID_COMPOSE_PICTURE, kObjectMenu, 20976, kPage, kAsksView, false, false},
    Separator(kObjectMenu),
    Submenu(kObjectMenu, kAlignMenu, 20908),
    {kCmd, ID_ALIGN_TOP, kAlignMenu, 20977, kPage, kAsksView, false, false},
    {kCmd, ID_ALIGN_MIDDLE, kAlignMenu, 20978, kPage, kAsksView, false, false},
    {kCmd, ID_ALIGN_BOTTOM, kAlignMenu, 20979, kPage, kAsksView, false, false},
    {kCmd, ID_ALIGN_RIGHT, kAlignMenu, 20980, kPage, kAsksView, false, false},
    {kCmd, ID_ALIGN_CENTRE, kAlignMenu, 20981, kPage, kAsksView, false, false},
    {kCmd, ID_ALIGN_LEFT, kAlignMenu, 20982, kPage, kAsksView, false, false},
    Separator(kAlignMenu),
    {kCmd, ID_SPACE_CENTRES_VERTICAL, kAlignMenu, 20983, kPage, kAsksView, false, false},
    {kCmd, ID_SPACE_CENTRES_HORIZONTAL, kAlignMenu, 20984, kPage, kAsksView, false, false},
    {kCmd, ID_SPACE_GAPS_VERTICAL, kAlignMenu, 20985, kPage, kAsksView, false, false},
    {kCmd, ID_SPACE_GAPS_HORIZONTAL, kAlignMenu, 20986, kPage, kAsksView, false, false},
    {kCmd, ID_SAME_HEIGHT, kAlignMenu, 20987, kPage, kAsksView, false, false},
    {kCmd, ID_SAME_WIDTH, kAlignMenu, 20988, kPage, kAsksView, false, false},

    {kCmd, ID_COPY_PICTURE, kImageMenu, 20989, kPage, kAlways, false, false, kNoMenu, 0},
    {kCmd, ID_SAVE_PICTURE, kImageMenu, 20990, kPage, kAlways, false, false},
    {kCmd, ID_OUTPUT_SIZE, kImageMenu, 20991, kPage, kAlways, false, false},
    Separator(kImageMenu),
    {kCmd, ID_FILE_PROPERTIES, kImageMenu, 20992, kPage, kAlways, false, false},
    {kCmd, ID_EXPORT_SCENE, kImageMenu, 20993, kPage, kAsksView, false, false},
    {kCmd, ID_ANIMATED_GIF, kImageMenu, 20994, kPage, kAlways, false, false},
    Submenu(kImageMenu, kCopyFormatMenu, 20910),
    {kCmd, ID_COPY_FORMAT_AUTO, kCopyFormatMenu, 20995, kPage, kAsksView, kTick, false},
    {kCmd, ID_COPY_FORMAT_METAFILE, kCopyFormatMenu, 20996, kPage, kAsksView, kTick, false},
    {kCmd, ID_COPY_FORMAT_PNG, kCopyFormatMenu, 20997, kPage, kAsksView, kTick, false},
    {kCmd, ID_COPY_FORMAT_BITMAP, kCopyFormatMenu, 20998, kPage, kAsksView, kTick, false},

    {kCmd, ID_WINDOW_CASCADE, kWindowMenu, 20999, kWindows, kAlways, false, false},
    {kCmd, ID_WINDOW_TILE_HORZ, kWindowMenu, 21000, kWindows, kAlways, false, false},
    {kCmd, ID_WINDOW_NEXT, kNoMenu, 21001, kWindows, kAlways, false, false},
    {kCmd, ID_WINDOW_PREVIOUS, kNoMenu, 21002, kWindows, kAlways, false, false},

    {kCmd, ID_BASIC_MANUAL, kHelpMenu, 21003, kApplication, kAlways, false, false},
    {kCmd, ID_APPLIED_MANUAL, kHelpMenu, 21004, kApplication, kAlways, false, false},
    Separator(kHelpMenu),
    {kCmd, ID_WEB_QUESTIONS, kHelpMenu, kStrQuestions, kApplication, kAlways, false, false},
    {kCmd, ID_WEB_ASK_EVERYONE, kHelpMenu, kStrAskEveryone, kApplication, kAlways, false, false},
    {kCmd, ID_WEB_REQUEST_BOARD, kHelpMenu, kStrRequestBoard, kApplication, kWebUse, false, false},
    Separator(kHelpMenu),
    {kCmd, ID_CHECK_NEWS, kHelpMenu, 21005, kApplication, kWebUse, false, false},
};

// The menu bar's order from left to right, with each menu's title string. kInsertMenu, kZoomMenu,
// kAlignMenu and kCopyFormatMenu are absent because each is opened by a submenu row. Rows placed
// in kNoMenu (the list bar toggle, next window, previous window) belong to none of these menus.
constexpr MenuTitle kMenuBar[] = {
    {kFileMenu, 20900}, {kEditMenu, 20901},   {kViewMenu, 20902}, {kObjectMenu, 20903},
    {kImageMenu, 20904}, {kWindowMenu, 20905}, {kHelpMenu, 20906},
};

// Splits a row's text at its first tab. Part 0 is everything before the tab, or the whole text
// when there is no tab; any other part is everything after the tab, or empty when there is none.
// For example, "A<TAB>B" gives "A" and "B".
std::string Part(const CommandRow& row, int part) {
  // Separators and the recent-files row have text 0, so calling this for them loads string 0.
  const std::string text = LoadAppString(row.text);
  const std::size_t tab = text.find('\t');
  // When there is no tab, find gives npos, and substr with npos as its length takes the whole
  // text.
  if (part == 0) return text.substr(0, tab);
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const CommandRow> CommandRows() { return kRows; }

std::span<const MenuTitle> MenuBarMenus() { return kMenuBar; }

// Searches in a line and matches only kCommand rows; the first match wins.
const CommandRow* FindCommand(int id) {
  const auto* row = std::find_if(std::begin(kRows), std::end(kRows),
                                 [id](const CommandRow& r) { return r.kind == RowKind::kCommand && r.id == id; });
  // An id with no command row answers nullptr. ID_FILE_MRU_FILE1 does too, because its row is of
  // the recent-files kind.
  return row == std::end(kRows) ? nullptr : row;
}

std::string CommandText(const CommandRow& row) { return Part(row, 0); }

// Empty for texts that contain no tab.
std::string CommandShortcut(const CommandRow& row) { return Part(row, 1); }

// Gives the id of the command at palette position `position`: 0 gives ID_COPY_PICTURE, 1
// ID_PERSON_COMPOSER, 2 ID_EDIT_UNDO and 3 ID_EDIT_REDO.
int CommandOnPalette(int position) {
  // The position >= 0 test is part of every comparison, so a negative position matches no row and
  // the result is 0.
  for (const CommandRow& row : kRows)
    if (row.kind == RowKind::kCommand && row.palette == position && position >= 0) return row.id;
  // A position that no command row holds also gives 0, which is not a command id in the table.
  return 0;
}

}  // namespace app
