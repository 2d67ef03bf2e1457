#pragma once
// The wait cursor for as long as a piece of work on the window's thread
// lasts (a print, a part read), whatever way it ends.
#include <QApplication>

namespace app {

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace app
