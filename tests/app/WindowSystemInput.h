#pragma once
// Input that comes as the window system brings it: queued by the platform
// and handed to the program at the event loop's next turn that takes user
// input, as a key the user presses while the window's thread is busy.
// (QTest hands its input to the widget at once, which no queue keeps.)
#include <Qt>

class QWindow;

namespace shelltest {

// Queues a press and a release of `key` for `window`; false when Qt's
// platform entry for it cannot be found.
bool QueueKeyAsTheWindowSystemDoes(QWindow* window, int key, Qt::KeyboardModifiers modifiers = {});

}  // namespace shelltest
