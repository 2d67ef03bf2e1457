#pragma once
// While a page file is read into its window, the window shows the page as
// far as it is read and the event loop turns between the objects read, so
// the program repaints and answers the window system; the user's input
// waits until the page is whole, and nothing may reach the page half read.
#include <QObject>

namespace app {

// Runs the events that are due (paints, timers, the window system's other
// events) and returns; the user's input from the window system waits for
// the next full turn of the event loop.
void TurnEventLoopWithoutInput();

// While it lives, user input that reaches the program's widgets anyway
// (sent to them directly, or posted) is dropped: mouse, keys, wheel,
// shortcuts, context menus, touch and drops; a modal window that comes up
// meanwhile takes its own.
class UserInputHold : public QObject {
 public:
  UserInputHold();
  ~UserInputHold() override;
  UserInputHold(const UserInputHold&) = delete;
  UserInputHold& operator=(const UserInputHold&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
