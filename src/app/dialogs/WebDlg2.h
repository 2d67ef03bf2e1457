#pragma once
// The version dialog "最新情報": this program's version and the published
// one, whether this is the newest, the update note, and the news item while
// it is less than a year old. "終了してダウンロードページを開く" ends the
// dialog as Cancel with the download asked for; it is disabled when the two
// versions read alike, or when the served download address is no web page
// (http or https), so that Escape and the close box then do nothing.
//
// The served texts are the web server's: they are shown as plain text,
// never as rich text, cut to a length and to a few lines of a width that
// fits the screen, so that the dialog and its buttons always fit it.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class QFontMetrics;

namespace imaging {
struct NewsInfo;
}

namespace app {

// A served text (Shift-JIS bytes) for a label: the first part of it read,
// control characters made blanks, broken into lines no wider than `width`
// (at blanks where there are some), at most `maxLines` of them, the last
// ending in "…" when the text goes on.
QString FitServedText(const std::string& cp932, const QFontMetrics& metrics, int width, int maxLines);

// Whether the address is a web page the desktop may open: http or https
// with a host. Anything else a server names (a local file, a script) is not.
bool IsWebAddress(const std::string& address);

class WebDlg2 : public QDialog {
  Q_OBJECT
 public:
  // Control ids, also the controls' object names.
  enum : int {
    kIdRunning = 1490,
    kIdPublished = 1491,
    kIdUpdateNote = 1492,
    kIdState = 1493,
    kIdEmpty = 1494,
    kIdNews = 1495,
    kIdDownload = 2,
  };

  // Fills the texts from the record (its texts are Shift-JIS bytes) for the
  // day number `today`.
  WebDlg2(const imaging::NewsInfo& info, std::int64_t today, QWidget* parent = nullptr);

  int DoModal() { return exec(); }
  // Set when the dialog ended through the download button.
  bool DownloadRequested() const { return downloadRequested_; }

  void reject() override;

 private:
  int TextWidthOnScreen() const;

  bool downloadRequested_ = false;
  bool versionsDiffer_ = false;
  bool downloadOffered_ = false;
};

}  // namespace app
