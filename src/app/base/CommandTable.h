#pragma once
// The shell's commands, one row each, in menu order: the command number
// (AppCommands.h), its text and shortcut (one string of the string table,
// "text<TAB>shortcut"), the menu it shows in, where it applies, how its
// state is known and whether it runs on a held page. The main frame builds
// its menus and the tool palette's command buttons from the rows, asks the
// states the rows name, and the held page's rule reads them; the command's
// handler is the one thing kept elsewhere (the frame's, or the page view's
// OnCommand).
#include <span>
#include <string>

namespace app {

// The menus: the menu bar's, then the submenus.
enum MenuPlace : int {
  kNoMenu,  // a command without a menu item: its shortcut only
  kFileMenu,
  kEditMenu,
  kViewMenu,
  kObjectMenu,
  kImageMenu,
  kWindowMenu,
  kHelpMenu,
  kInsertMenu,      // in the Edit menu
  kZoomMenu,        // in the View menu
  kAlignMenu,       // in the Object menu
  kCopyFormatMenu,  // in the Image menu
};

// What a row puts into its menu.
enum class RowKind : unsigned char {
  kCommand,
  kSeparator,
  kSubmenu,      // the submenu `opens`, titled by `text`
  kRecentFiles,  // the last pages, then a separator shown only with them
};

// Where a command applies.
enum class CommandScope : unsigned char {
  kApplication,  // the program: runs with or without a page (the frame's handler)
  kDocument,     // the active page's document (the frame's handler)
  kPage,         // the active page's view: CPageViewBase::OnCommand
  kWindows,      // the page windows
  kBar,          // shows and hides a bar, ticked while it shows
};

// How a command's enabled and ticked states are known.
enum class StateRule : unsigned char {
  kAlways,        // enabled (a page command: whenever a page is active)
  kActivePage,    // an active page that may run it now (not held)
  kNotLaunched,   // unless the active page is a launcher's (it goes back there)
  kSavable,       // kActivePage, and not a launcher's page
  kWebUse,        // while the web may be used
  kHasObjects,    // a page command: the page holds objects
  kHasSelection,  // a page command: something is selected
  kAsksView,      // a page command: the view answers (CPageViewBase::GetCommandState)
  kBarShown,      // a bar's toggle: ticked while the bar shows
};

struct CommandRow {
  RowKind kind;
  int id;             // AppCommands.h; 0 for a separator or a submenu
  MenuPlace menu;     // where it shows; kNoMenu: nowhere
  int text;           // string id: "text<TAB>shortcut", the shortcut in Qt's portable form
  CommandScope scope;
  StateRule state;
  bool checkable;
  bool onHeldPage;    // runs on a held page: it changes the window, not the page
  MenuPlace opens = kNoMenu;  // a submenu row: the submenu
  int palette = -1;           // its button's place on the tool palette; -1: none
};

// Every row, in menu order within each menu.
std::span<const CommandRow> CommandRows();
// The row of command `id`; null for a number that has none.
const CommandRow* FindCommand(int id);
// The menu bar's menus in order, with their titles (string ids).
struct MenuTitle {
  MenuPlace menu;
  int text;
};
std::span<const MenuTitle> MenuBarMenus();

// A row's text without its shortcut, and its shortcut ("" for none).
std::string CommandText(const CommandRow& row);
std::string CommandShortcut(const CommandRow& row);
// The command whose button stands at `position` of the tool palette; 0
// for none.
int CommandOnPalette(int position);

}  // namespace app
