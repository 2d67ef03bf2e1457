#pragma once
// Private to src/platform: Qt's application object, which Qt's text and
// picture code need, and the text bridge. Nothing outside src/platform
// includes this header.
#include <QString>
#include <string_view>

namespace platform::detail {

// Makes sure a QGuiApplication exists, as Qt's font and text code need one;
// false when there is none and none may be made here. The program makes its
// own in main. A headless user of the platform layer (a test, a tool, a
// benchmark) gets one made on its main thread, the thread Qt then takes for
// its own, that uses the offscreen platform unless QT_QPA_PLATFORM says
// otherwise and lives until the process ends; once, and never while another
// thread reads or writes a picture through Qt (Qt's start would race it).
// Off the main thread none is made (a worker's would become Qt's main
// thread): such a process makes it on its main thread before its workers
// need it (MakeHeadlessGuiApplication).
bool EnsureGuiApplication();

// Held while a picture is read or written through Qt's image plugins in a
// process that has no application object yet: the making of one waits for
// it, and it for the making.
class QtImageWork {
 public:
  QtImageWork();
  ~QtImageWork();
  QtImageWork(const QtImageWork&) = delete;
  QtImageWork& operator=(const QtImageWork&) = delete;

 private:
  bool holds_ = false;
};

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace platform::detail
