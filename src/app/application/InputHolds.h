#pragma once
// What holds the user's input back while a page file is read or written.
// A page being read shows as far as it is read and the event loop turns
// between the objects read, so the program repaints and answers the user:
// the menus, the bars and the other pages work, the page read scrolls and
// zooms, and nothing else reaches the page half read (HeldPageInput,
// CPennetApp::IsPageHeld). While a page is written (a save, a picture
// exported) no input reaches any window (UserInputHold).
#include <QObject>
#include <functional>

namespace app {

// Runs the events that are due, the user's input included, and returns.
void TurnEventLoop();

// Runs the events that are due (paints, timers, the window system's other
// events) and returns; the user's input from the window system waits for
// the next full turn of the event loop.
void TurnEventLoopWithoutInput();

// While it lives, user input to a page view whose page is held is dropped
// (a press or a key also shows why, CPennetApp::SayPageHeld): mouse, keys,
// shortcuts the view would take, context menus, touch and drops. The wheel
// and the view's scroll bars still scroll it; its commands go through
// CPennetApp::MayRunCommandOn.
class HeldPageInput : public QObject {
 public:
  HeldPageInput();
  ~HeldPageInput() override;
  HeldPageInput(const HeldPageInput&) = delete;
  HeldPageInput& operator=(const HeldPageInput&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// While it lives, user input that reaches the program is dropped: mouse,
// keys, wheel, shortcuts, context menus, touch and drops; a modal window
// that comes up meanwhile takes its own. A press, a key, a shortcut or a
// drop dropped calls `refused` (to say why).
class UserInputHold : public QObject {
 public:
  explicit UserInputHold(std::function<void()> refused = {});
  ~UserInputHold() override;
  UserInputHold(const UserInputHold&) = delete;
  UserInputHold& operator=(const UserInputHold&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> refused_;
};

}  // namespace app
