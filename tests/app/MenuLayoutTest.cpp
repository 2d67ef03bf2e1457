// The main frame's menus as users know them: every item's command number,
// text, shortcut and place, the separators and submenus, the commands
// without a menu item, the tool palette's command buttons, and every
// command's enabled and ticked state with no page, an empty page and a
// page whose objects are selected. Shortcuts and stored settings depend on
// them, so they are held against a written list (golden/menus.txt).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls/CImageButton.h"
#include "app/bars/CPropToolBar.h"
#include "app/base/AppCommands.h"
#include "app/base/SystemClipboard.h"
#include "app/window/CSMainFrame.h"
#include "page/model/PnGlobal.h"
#include "ShellTestSupport.h"

namespace {

using app::CSMainFrame;

std::string Shortcut(const QAction& action) {
  QStringList keys;
  for (const QKeySequence& key : action.shortcuts()) keys << key.toString(QKeySequence::PortableText);
  return keys.join(QStringLiteral(" | ")).toStdString();
}

void DumpMenu(const QMenu& menu, const std::string& indent, std::ostringstream& out) {
  out << indent << "menu \"" << menu.title().toStdString() << "\"\n";
  for (QAction* action : menu.actions()) {
    if (action->menu() != nullptr) {
      DumpMenu(*action->menu(), indent + "  ", out);
    } else if (action->isSeparator()) {
      out << indent << "  ----" << (action->isVisible() ? "" : " hidden") << "\n";
    } else {
      out << indent << "  " << action->data().toInt() << " \"" << action->text().toStdString() << "\" ["
          << Shortcut(*action) << "]" << (action->isCheckable() ? " checkable" : "")
          << (action->isVisible() ? "" : " hidden");
      if (!action->toolTip().isEmpty() && action->toolTip() != QString(action->text()).remove(QLatin1Char('&')))
        out << " tip \"" << action->toolTip().toStdString() << "\"";
      out << "\n";
    }
  }
}

// Every command number the frame knows, with what it is now: enabled,
// ticked.
std::vector<int> KnownCommands(CSMainFrame& frame) {
  std::vector<int> ids;
  for (int id = 0; id <= 0xFFFF; ++id)
    if (frame.CommandAction(id) != nullptr) ids.push_back(id);
  return ids;
}

std::string States(CSMainFrame& frame, const char* situation) {
  frame.UpdateCommandUI();
  std::ostringstream out;
  out << "states with " << situation << ":";
  int column = 0;
  for (const int id : KnownCommands(frame)) {
    const QAction* action = frame.CommandAction(id);
    out << (column++ % 8 == 0 ? "\n  " : " ") << id << (action->isEnabled() ? "+" : "-")
        << (action->isChecked() ? "v" : "");
  }
  out << "\n";
  return out.str();
}

std::string Layout(CSMainFrame& frame) {
  std::ostringstream out;
  for (QAction* top : frame.menuBar()->actions()) DumpMenu(*top->menu(), "", out);
  // Commands the frame answers without a menu item of their own (the
  // shortcuts work wherever the focus is), and every command's text.
  out << "commands:\n";
  for (const int id : KnownCommands(frame)) {
    const QAction* action = frame.CommandAction(id);
    out << "  " << id << " \"" << action->text().toStdString() << "\" [" << Shortcut(*action) << "]"
        << (frame.actions().contains(action) ? "" : " not-on-frame") << "\n";
  }
  const auto* palette = qobject_cast<const app::CPropToolBar*>(frame.GetBar(CSMainFrame::kToolPalette)->widget());
  out << "tool palette:\n";
  for (int position = 0; palette != nullptr && position < app::CPropToolBar::kButtonCount; ++position) {
    const app::CImageButton* button = palette->Button(position);
    out << "  " << position << " " << app::CPropToolBar::CommandAt(position) << " \"" << button->text().toStdString()
        << "\" tip \"" << button->toolTip().toStdString() << "\"\n";
  }
  return out.str();
}

TEST(MenuLayout, MenusCommandsAndStatesStayAsUsersKnowThem) {
  shelltest::ShellFixture shell;
  // Nothing to paste, whatever ran before in this process.
  page::PnGlobal::Get().ClearCopyBuffer();
  app::EmptySystemClipboard();
  CSMainFrame& frame = shell.Frame();
  frame.show();
  QApplication::processEvents();
  std::string dump = Layout(frame) + States(frame, "no page");
  shell.pennet->OnFileNew();
  dump += States(frame, "an empty page");
  const std::string file = shell.dir / "two.z4g";
  shelltest::MakePageFile(file, 2);
  ASSERT_NE(shell.pennet->OpenDocumentFile(file), nullptr);
  ASSERT_TRUE(shelltest::WaitUntil([&] { return !shell.pennet->IsPageFileBusy(); }));
  frame.CommandAction(app::ID_SELECT_ALL)->trigger();
  dump += States(frame, "two selected rectangles");

  const std::string golden = std::string(PENNET_SOURCE_DIR) + "/tests/app/golden/menus.txt";
  std::ifstream in(golden, std::ios::binary);
  ASSERT_NE(dump.find("tool palette:\n  0 "), std::string::npos) << "the tool palette was not found";
  if (!in) {
    std::ofstream(golden, std::ios::binary) << dump;
    FAIL() << "the list was missing; written to " << golden << ": look at it";
  }
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str());
}

}  // namespace
