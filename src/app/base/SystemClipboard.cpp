/*
 * Clears only Qt's main clipboard mode; the selection is left.
 */
#include "app/base/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace app {

void EmptySystemClipboard() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

}  // namespace app
