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

// Loads the library, when it is not loaded yet, on a worker thread while the
// event loop turns without user input (PageOpening.h); returns
// once the loading answered. A page being opened calls it before its
// first figure would load the library on the spot and hold the window
// still meanwhile. A failure is left for the figures to meet.
void LoadDrawing3DTurning();

}  // namespace app
