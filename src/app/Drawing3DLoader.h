#pragma once
// The library that draws 3D figures (OSMesa) is large: the program starts
// without it and loads it on a worker thread once the window is up, so the
// first figure dropped on a page seldom waits for it. A figure drawn before
// that loads it on the spot.
#include <QObject>

namespace app {

// Starts loading the library on a worker thread. When it cannot be loaded,
// the reason is shown once in a message box on `owner`'s thread, provided
// `owner` still lives then.
void LoadDrawing3DInBackground(QObject* owner);

}  // namespace app
