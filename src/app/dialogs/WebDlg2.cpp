#include "app/dialogs/WebDlg2.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/AppStrings.h"
#include "imaging/http/CRWebVerGet.h"
#include "platform/text/Cp932.h"

namespace app {

namespace {

// The texts of the news come from a web server: at most this much of each
// is read, and it is shown in at most this many lines of the dialog's width.
constexpr std::size_t kMaxServedBytes = 1024;
constexpr int kTextWidth = 420;
constexpr int kNoteLines = 3;
constexpr int kNewsLines = 8;

QLabel* Field(QWidget* parent, int id, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::number(id));
  // Never rich text: the served text is shown as it is, tags and all.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setText(text);
  return label;
}

QString VersionText(std::int32_t major, std::int32_t minor, std::int32_t build) {
  return QString::asprintf("%d.%d.%d", major, minor, build);
}

}  // namespace

QString FitServedText(const std::string& cp932, const QFontMetrics& metrics, int width, int maxLines) {
  QString text = QString::fromStdString(platform::Cp932ToUtf8Replacing(cp932.substr(0, kMaxServedBytes)));
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
      c = QLatin1Char(' ');
  // Lines broken at a blank where one is near, else between characters
  // (Japanese has no blanks; a web address may have none).
  QStringList lines;
  qsizetype at = 0;
  while (at < text.size() && lines.size() < maxLines) {
    int used = 0;
    qsizetype end = at;
    qsizetype lastBlank = -1;
    while (end < text.size()) {
      // A character outside the basic plane is two code units, never parted.
      const qsizetype units = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
      const int advance = metrics.horizontalAdvance(text.mid(end, units));
      if (used + advance > width && end > at) break;
      if (text.at(end) == QLatin1Char(' ')) lastBlank = end;
      used += advance;
      end += units;
    }
    if (end < text.size() && lastBlank > at) end = lastBlank + 1;
    lines << text.mid(at, end - at).trimmed();
    at = end;
  }
  // What does not fit ends the last line as "…".
  if ((at < text.size() || cp932.size() > kMaxServedBytes) && !lines.isEmpty()) {
    const QString ellipsis = QStringLiteral("\u2026");
    QString& last = lines.last();
    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) last.chop(1);
    last += ellipsis;
  }
  return lines.join(QLatin1Char('\n'));
}

bool IsWebAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
         !url.host().isEmpty();
}

WebDlg2::WebDlg2(const imaging::NewsInfo& info, std::int64_t today, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("最新情報"));
  const QString running = VersionText(info.runningMajor, info.runningMinor, info.runningBuild);
  const QString published = VersionText(info.publishedMajor, info.publishedMinor, info.publishedBuild);
  versionsDiffer_ = running != published;
  // Only a web page is ever opened from here.
  downloadOffered_ = versionsDiffer_ && IsWebAddress(platform::Cp932ToUtf8Replacing(info.downloadAddress));
  const bool newsCurrent = today < imaging::NewsDayNumber(info.newsYear, info.newsMonth, info.newsDay) + 365;

  const QFontMetrics metrics(font());
  const int width = std::min(kTextWidth, TextWidthOnScreen());
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(new QLabel(QStringLiteral("現在のバージョン:"), this));
  layout->addWidget(Field(this, kIdRunning, running));
  layout->addWidget(new QLabel(QStringLiteral("最新のバージョン:"), this));
  layout->addWidget(Field(this, kIdPublished, published));
  layout->addWidget(Field(this, kIdState, QString::fromStdString(LoadAppString(
                                              versionsDiffer_ ? kStrNotNewestVersion : kStrNewestVersion))));
  layout->addWidget(
      Field(this, kIdUpdateNote, versionsDiffer_ ? FitServedText(info.versionNote, metrics, width, kNoteLines) : QString()));
  layout->addWidget(
      Field(this, kIdNews, newsCurrent ? FitServedText(info.newsText, metrics, width, kNewsLines) : QString()));
  layout->addWidget(Field(this, kIdEmpty, QString()));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* download = new QPushButton(QStringLiteral("終了してダウンロードページを開く"), this);
  download->setObjectName(QString::number(kIdDownload));
  download->setEnabled(downloadOffered_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(download);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(download, &QPushButton::clicked, this, [this] {
    downloadRequested_ = true;
    QDialog::reject();
  });
}

// The width the texts may take on the screen the dialog shows on, its
// frame and margins aside.
int WebDlg2::TextWidthOnScreen() const {
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return kTextWidth;
  return std::max(120, screen->availableGeometry().width() - 80);
}

// Escape and the close box are the download button: they act only while it
// is enabled.
void WebDlg2::reject() {
  if (!downloadOffered_) return;
  downloadRequested_ = true;
  QDialog::reject();
}

}  // namespace app
