/*
 * Previews an animation from numbered frame files in a folder and can save it as an animated GIF.
 * SetFrames names the frames and LoadFrames reads them on a worker thread into compressed copies.
 * After OnInitDialog a 1 ms timer drives everything: OnTimer computes the frame from elapsed ticks
 * while playing, polls the slider for user moves, and repaints; paintEvent restores the current
 * frame into work_ and draws it scaled into FrameArea. Closing asks first unless a save succeeded,
 * stores the window's place, and the destructor deletes the frame files and their folder.
 */
#include "app/dialogs/CAnimShowDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/base/AppStrings.h"
#include "app/base/WindowFrame.h"
#include "app/dialogs/HGetDlg.h"
#include "imaging/FileDialogs.h"
#include "imaging/gif/AnimGifWriter.h"
#include "imaging/gif/GifWriter.h"
#include "page/base/ResultCodes.h"
#include "page/model/PnGlobal.h"
#include "platform/drawing/QtView.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Hooks.h"

namespace app {
namespace {

enum AnimStringId : int {
  kStrLoadFailed = 189,
  kStrGifFilter = 333,
  kStrCloseUnsaved = 334,
  kStrTitle = 4391,
};

// The timer runs every millisecond; the slider is read once every kPollTicks + 1 runs, since the
// countdown goes from 10 down to −1.
constexpr int kTimerMs = 1;
constexpr int kPollTicks = 10;

// The pictures of the play, stop, rewind, previous and next buttons.
QIcon ButtonIcon(int id) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 40, 40));
  auto triangle = [&painter](QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    painter.drawPath(path);
  };
  switch (id) {
    case CAnimShowDialog::kIdPlay: triangle({4, 2}, {14, 8}, {4, 14}); break;
    case CAnimShowDialog::kIdStop: painter.drawRect(QRectF(3, 3, 10, 10)); break;
    case CAnimShowDialog::kIdRewind:
      painter.drawRect(QRectF(2, 3, 2, 10));
      triangle({14, 3}, {5, 8}, {14, 13});
      break;
    case CAnimShowDialog::kIdPrevious: triangle({11, 3}, {4, 8}, {11, 13}); break;
    // The default case draws the next button.
    default: triangle({5, 3}, {12, 8}, {5, 13}); break;
  }
  return QIcon(pixmap);
}

}  // namespace

CAnimShowDialog::CAnimShowDialog(QWidget* parent) : CDataDialog(parent) {
  // Tick counts milliseconds from here unless clock_ is set.
  sinceStart_.start();
  BuildControls();
}

CAnimShowDialog::~CAnimShowDialog() {
  if (timer_ != nullptr) timer_->stop();
  // The frame files are removed whether or not they were saved.
  DeleteFrameFiles();
}

void CAnimShowDialog::SetFrames(int count, int perSecond, const std::string& folder) {
  frameCount_ = count;
  framesPerSecond_ = perSecond;
  frameFolder_ = folder;
}

void CAnimShowDialog::BuildControls() {
  auto add = [this](QWidget* control, int id) {
    // The id becomes the object name; LayoutControls later finds each control by the same id.
    control->setObjectName(QString::number(id));
    return control;
  };
  auto button = [this, &add](int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    add(b, id);
    b->setAutoDefault(false);
    return b;
  };
  slider_ = new QSlider(Qt::Horizontal, this);
  add(slider_, kIdSlider);
  // The slider runs 0 to 100, not in frames; FrameToSlider and SliderToFrame convert.
  slider_->setRange(0, 100);
  counter_ = new QLabel(this);
  add(counter_, kIdCounter);
  add(new QLabel(QStringLiteral("１秒に"), this), kIdRateLabel);
  rate_ = new QLineEdit(this);
  add(rate_, kIdRate);
  add(new QLabel(QStringLiteral("枚"), this), kIdRateUnit);
  struct Command {
    int id;
    const char* text;
    void (CAnimShowDialog::*handler)();
  };
  // The five transport buttons have no text; LayoutControls gives them their icons.
  const Command commands[] = {
      {kIdPlay, "", &CAnimShowDialog::OnPlay},         {kIdStop, "", &CAnimShowDialog::OnStop},
      {kIdRewind, "", &CAnimShowDialog::OnRewind},     {kIdPrevious, "", &CAnimShowDialog::OnPrevious},
      {kIdNext, "", &CAnimShowDialog::OnNext},         {kIdSave, "保存", &CAnimShowDialog::SaveAsGif},
      {kIdClose, "終了", &CAnimShowDialog::reject},
  };
  for (const Command& c : commands) {
    QPushButton* b = button(c.id, QString::fromUtf8(c.text));
    connect(b, &QPushButton::clicked, this, c.handler);
  }
  QPushButton* actual = button(kIdActualSize, QStringLiteral("等倍"));
  connect(actual, &QPushButton::clicked, this, [this] { FitWindow(); });
  // textEdited fires only for the user's edits, not for text the program sets.
  connect(rate_, &QLineEdit::textEdited, this, &CAnimShowDialog::OnRateChanged);
  timer_ = new QTimer(this);
  timer_->setTimerType(Qt::PreciseTimer);
  // Playback takes its frame from elapsed time, not from counting runs, so late timer runs do not
  // slow the animation.
  timer_->setInterval(kTimerMs);
  connect(timer_, &QTimer::timeout, this, &CAnimShowDialog::OnTimer);
}

void CAnimShowDialog::OnInitDialog() {
  setWindowTitle(QString::fromStdString(LoadAppString(kStrTitle)));
  QFont font = this->font();
  font.setPixelSize(12);
  for (QWidget* child : findChildren<QWidget*>()) child->setFont(font);
  const platform::RECT& place = page::PnGlobal::Get().animDialogRect;
  // A top of −1 means no place has been stored yet.
  if (place.top != -1) {
    PlaceWindowFrame(*this, QRect(place.left, place.top, place.Width(), place.bottom - place.top));
    fitPending_ = false;  // the user's size of the last preview stays
  } else {
    resize(460, 360);
  }
  UpdateCounter();
  LayoutControls();
  timer_->start();
}

void CAnimShowDialog::DoDataExchange(DataExchange& dx) {
  // The slider position goes through sliderPos_; the rate is exchanged within 1 to 100.
  if (dx.ToControls())
    slider_->setValue(sliderPos_);
  else
    sliderPos_ = slider_->value();
  dx.Int(rate_, framesPerSecond_, 1, 100);
}

// ---- loading -------------------------------------------------------------

bool CAnimShowDialog::LoadFrames() {
  // The flags are reset before the worker starts, as the wait below ends on loadDone_.
  loadDone_ = false;
  loadFailed_ = false;
  loadMessageId_ = 0;
  // The caller polls every millisecond until the worker finishes, so LoadFrames returns only after
  // loading is over.
  std::thread loader([this] { LoadFramesOnWorker(); });
  while (!loadDone_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  loader.join();
  if (loadFailed_) {
    // The message is shown on the calling thread after the join.
    platform::ShowMessage(LoadAppString(loadMessageId_), "Pennet", platform::kMbOk | platform::kMbIconError);
    return false;
  }
  return true;
}

void CAnimShowDialog::LoadFramesOnWorker() {
  // On a failure the frames before the failing one stay in frames_.
  frames_.clear();
  for (int k = 0; k < frameCount_; ++k) {
    platform::Image image;
    auto copy = std::make_unique<imaging::CImageCompr>();
    if (!platform::LoadImageFile(imaging::AnimGifFramePath(frameFolder_, k), image) || copy->Compress(image) < 0) {
      loadFailed_ = true;
      loadMessageId_ = kStrLoadFailed;
      break;
    }
    // The first frame sets the size used for layout, fitting and painting; later frames are not
    // compared with it.
    if (k == 0) {
      frameWidth_ = image.Width();
      frameHeight_ = image.Height();
    }
    frames_.push_back(std::move(copy));
  }
  loadDone_ = true;
}

void CAnimShowDialog::DeleteFrameFiles() {
  frames_.clear();
  if (frameFolder_.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (int k = 0; k < frameCount_; ++k) {
    const fs::path png = imaging::AnimGifFramePath(frameFolder_, k);
    // Each frame's path gets each of the three extensions, so the file is removed whatever format
    // it has.
    for (const char* extension : {".bmp", ".jpg", ".png"})
      fs::remove(fs::path(png).replace_extension(extension), ignored);
  }
  fs::remove(frameFolder_, ignored);  // only when nothing else is in it
}

// ---- the commands --------------------------------------------------------

std::uint32_t CAnimShowDialog::Tick() const {
  const std::uint32_t now = clock_ ? clock_() : static_cast<std::uint32_t>(sinceStart_.elapsed());
  // The low bit is cleared: 1235 gives 1234.
  return now & ~1u;
}

void CAnimShowDialog::OnPlay() {
  playing_ = true;
  // The start is set back by the current frame's time, so play resumes where it stands: frame 5 at
  // 10 per second starts 500 ms earlier.
  playStart_ = Tick() - static_cast<std::uint32_t>(currentFrame_ * 1000 / framesPerSecond_);
}

void CAnimShowDialog::OnStop() { playing_ = false; }

void CAnimShowDialog::OnRewind() {
  playing_ = false;
  currentFrame_ = 0;
  ShowFrame();
}

void CAnimShowDialog::OnPrevious() {
  playing_ = false;
  if (currentFrame_ > 0) --currentFrame_;
  ShowFrame();
}

void CAnimShowDialog::OnNext() {
  playing_ = false;
  // Stepping stops at the last frame; it does not wrap.
  if (currentFrame_ < frameCount_ - 1) ++currentFrame_;
  ShowFrame();
}

// Read without the range message while the user types; the timer waits
// until the rate is valid again.
void CAnimShowDialog::OnRateChanged() {
  if (IsExchanging()) return;
  ReadQuietly();
  // A new rate stops play and goes back to the first frame.
  playing_ = false;
  currentFrame_ = 0;
  ShowFrame();
}

void CAnimShowDialog::ShowFrame() {
  // sliderPos_ is set before the slider so the next poll finds them equal and does not take the
  // change for the user's.
  sliderPos_ = FrameToSlider(currentFrame_);
  UpdateCounter();
  slider_->setValue(sliderPos_);
  update();
}

void CAnimShowDialog::UpdateCounter() {
  counterText_ = QString::asprintf("%d/%d", currentFrame_ + 1, frameCount_);
  counter_->setText(counterText_);
}

// Example: 11 frames, frame 5 gives 50; one frame or none gives 0 rather than dividing by zero.
int CAnimShowDialog::FrameToSlider(int frame) const { return frameCount_ > 1 ? frame * 100 / (frameCount_ - 1) : 0; }

int CAnimShowDialog::SliderToFrame(int position) const {
  // Example: 11 frames, position 55 gives 5 and 100 gives 10; with no frames the result is held at
  // 0.
  const int frame = position * (frameCount_ - 1) / 100;
  return frame < frameCount_ - 1 ? frame : std::max(frameCount_ - 1, 0);
}

void CAnimShowDialog::OnTimer() {
  // Guards against re-entry; Leave clears the flag on every return below.
  if (inTimer_) return;
  inTimer_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inTimer_};
  // While the rate is invalid the timer does nothing at all, fitting and polling included.
  if (framesPerSecond_ < 1 || framesPerSecond_ > 100) return;
  // Tried on every run until the frame size is known, as FitWindow answers −1 before.
  if (fitPending_ && FitWindow() >= 0) fitPending_ = false;
  --pollCountdown_;
  // Nothing else runs until the dialog is visible; the first visible run lays out and repaints
  // once.
  if (firstPaintPending_) {
    if (isVisible()) {
      firstPaintPending_ = false;
      LayoutControls();
      update();
    }
    return;
  }
  const int before = currentFrame_;
  // A poll takes the place of playback on its run: an unchanged slider returns at once, a moved
  // one stops play and picks its frame.
  if (pollCountdown_ < 0) {
    pollCountdown_ = kPollTicks;
    if (slider_->value() == sliderPos_) return;
    sliderPos_ = slider_->value();
    playing_ = false;
    currentFrame_ = SliderToFrame(sliderPos_);
  } else if (playing_) {
    const std::uint32_t tick = Tick();
    // Unsigned subtraction survives the 32-bit tick wrapping. Example: 1500 ms at 10 per second
    // gives frame 15.
    const int frame = static_cast<int>(static_cast<std::int64_t>(tick - playStart_) * framesPerSecond_ / 1000);
    if (frame == currentFrame_) return;
    if (frame < frameCount_) {
      currentFrame_ = frame;
      sliderPos_ = FrameToSlider(frame);
    } else {
      // Past the last frame play wraps to frame 0 and restarts its clock.
      currentFrame_ = 0;
      sliderPos_ = 0;
      playStart_ = tick;
    }
    slider_->setValue(sliderPos_);
  }
  // The counter and picture change only when the frame did.
  if (currentFrame_ != before) {
    UpdateCounter();
    update();
  }
}

// ---- the window ----------------------------------------------------------

QRect CAnimShowDialog::FrameArea(QSize client) const {
  // Leaves 2 pixels at the top and sides and 60 below for the controls; an area under 10 pixels or
  // an unknown frame size gives an empty rectangle.
  const QRect area(2, 2, client.width() - 4, client.height() - 62);
  if (area.width() < 10 || area.height() < 10 || frameWidth_ <= 0 || frameHeight_ <= 0) return {};
  // Keep the frame's proportions: full height when the frame is the
  // narrower, else full width.
  if (static_cast<double>(frameWidth_) / frameHeight_ < static_cast<double>(area.width()) / area.height()) {
    // Example: a 100 × 50 frame in a 300 × 100 area is the narrower, so it is drawn 200 wide, 50
    // pixels in from the left.
    const int width = area.height() * frameWidth_ / frameHeight_;
    return {area.left() + (area.width() - width) / 2, area.top(), width, area.height()};
  }
  const int height = area.width() * frameHeight_ / frameWidth_;
  return {area.left(), area.top() + (area.height() - height) / 2, area.width(), height};
}

void CAnimShowDialog::paintEvent(QPaintEvent*) {
  if (frameWidth_ > 0) {
    const QRect frame = frameGeometry();
    // The window size, decorations included, that would show the frame at 1:1.
    neededWidth_ = frameWidth_ + (frame.width() - width()) + 4;
    neededHeight_ = frameHeight_ + (frame.height() - height()) + 62;
  }
  const QRect target = FrameArea(size());
  if (target.isEmpty() || currentFrame_ >= static_cast<int>(frames_.size())) return;
  const imaging::CImageCompr& copy = *frames_[static_cast<std::size_t>(currentFrame_)];
  // restoredFrame_ records which frame work_ holds, so a frame is restored once, not on every
  // paint; −1 after a failure makes the next paint try again.
  if (restoredFrame_ != currentFrame_) {
    if (work_.Width() != copy.Width() || work_.Height() != copy.Height() || work_.Bpp() != copy.BitsPerPixel())
      work_.Create(copy.Width(), copy.Height(), copy.BitsPerPixel());
    restoredFrame_ = copy.Restore(work_) == 0 ? currentFrame_ : -1;
  }
  QPainter painter(this);
  painter.fillRect(target, Qt::white);
  // A frame that failed to restore leaves the area white.
  if (restoredFrame_ != currentFrame_) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, platform::QtView(work_));
}

int CAnimShowDialog::FitWindow() {
  if (frameWidth_ <= 0 || frameHeight_ <= 0) return -1;
  // The margins match FrameArea's. The answer is −1 with no frame size, 0 when already fitting, 1
  // after resizing.
  const QSize wanted(frameWidth_ + 4, frameHeight_ + 62);
  if (size() == wanted) return 0;
  resize(wanted);
  update();
  return 1;
}

void CAnimShowDialog::resizeEvent(QResizeEvent* event) {
  CDataDialog::resizeEvent(event);
  LayoutControls();
  update();
}

void CAnimShowDialog::LayoutControls() {
  const int w = width(), h = height();
  auto place = [this](int id, int x, int y, int cx, int cy) {
    if (QWidget* control = GetDlgItem(id)) control->setGeometry(x, y, cx, cy);
  };
  // The slider keeps at least 10 pixels.
  place(kIdSlider, 10, h - 56, w < 30 ? 10 : w - 20, 24);
  // The control row is 442 pixels wide and centred; in a narrower window c is negative and the row
  // starts left of the edge.
  const int c = (w - 442) / 2;
  place(kIdCounter, c, h - 28, 68, 14);
  place(kIdRateLabel, c + 68, h - 28, 34, 14);
  place(kIdRate, c + 102, h - 32, 34, 26);
  place(kIdRateUnit, c + 136, h - 28, 34, 14);
  const int row[] = {kIdPlay, kIdStop, kIdRewind};
  for (int i = 0; i < 3; ++i) place(row[i], c + 170 + 34 * i, h - 32, 34, 26);
  place(kIdPrevious, c + 272, h - 32, 17, 26);
  place(kIdNext, c + 289, h - 32, 17, 26);
  place(kIdActualSize, c + 340, h - 32, 34, 26);
  place(kIdSave, c + 374, h - 32, 34, 26);
  place(kIdClose, c + 408, h - 32, 34, 26);
  // The icons are set again on every layout.
  for (int id : {kIdPlay, kIdStop, kIdRewind, kIdPrevious, kIdNext})
    if (auto* b = Item<QPushButton>(id)) b->setIcon(ButtonIcon(id));
}

// ---- saving and closing --------------------------------------------------

void CAnimShowDialog::SaveAsGif() {
  playing_ = false;
  // A rate the edit shows but that was not taken is not saved silently at
  // the last good one: the standard range message, and no save.
  if (!UpdateData(true)) return;
  std::string path;
  if (!imaging::PnUtilSaveFileDialog(kStrGifFilter, "movie", 0, "gif", path)) return;
  platform::SetCursor(platform::kCursorWait);
  imaging::AnimGifWriter job;
  if (gifJobHook_) gifJobHook_(job);
  // 100 / framesPerSecond_ is integer division: 10 per second gives 10, 30 gives 3, and any rate
  // above 50 gives 1.
  job.RunWithProgress(path, frameFolder_, frameCount_, kGifComment, true, 100 / framesPerSecond_,
                      [this](imaging::AnimGifWriter& running) {
                        // The progress dialog runs modally while the job works, reading the job's
                        // cancel, done and progress fields.
                        HGetDlg progress(this);
                        progress.SetProgressSource(&running.cancelFlag, &running.doneFlag, &running.progress, false);
                        progress.exec();
                      });
  platform::SetCursor(platform::kCursorArrow);
  // Only a whole file counts as saved: after a failure or a cancel the
  // frames are still the only copy and closing must ask.
  // A failure names the file, a full disk the folder that has no room.
  if (job.result == imaging::kGifOk)
    saved_ = true;
  else if (job.result == imaging::kGifDiskFull)
    page::ReportFileErrorCode(page::kResultDiskFull, platform::FolderOf(path));
  else if (job.result == imaging::kGifNoMemory)
    page::ReportFileErrorCode(page::kResultNoMemory, path);
  else if (job.result == imaging::kGifRefusedLink || job.result == imaging::kGifChangedOnDisk)
    page::ReportFileErrorCode(job.result, path);  // the page's codes of the same numbers
  else if (job.result != imaging::kGifCancelled)
    page::ReportFileErrorCode(page::kResultFileIo, path);
  update();
}

void CAnimShowDialog::reject() {
  playing_ = false;
  // Without a successful save the user must confirm; any answer but OK keeps the dialog open.
  if (!saved_ && platform::ShowMessage(LoadAppString(kStrCloseUnsaved), "Pennet",
                                       platform::kMbOkCancel | platform::kMbIconQuestion) != platform::kIdOk)
    return;
  const QRect frame = NormalFrameGeometry(*this);
  // QRect's right and bottom are inclusive, hence the + 1: the stored rectangle excludes its right
  // and bottom edges, as OnInitDialog expects.
  page::PnGlobal::Get().animDialogRect = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
  // The timer stops only once closing is certain.
  timer_->stop();
  CDataDialog::reject();
}

}  // namespace app
