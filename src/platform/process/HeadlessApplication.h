#pragma once
// Qt's application object for a process that shows no window of its own (a
// test, a tool, a benchmark; the program makes its own in main). Qt's text
// needs it, and its making must not run beside a picture read through Qt:
// such a process makes it on its main thread before its workers draw, and
// none is made for a worker that needs one first (it draws no text then).

namespace platform {

// Makes it where there is none (offscreen unless QT_QPA_PLATFORM says
// otherwise), on the main thread only. True when there is one.
bool MakeHeadlessApplication();

}  // namespace platform
