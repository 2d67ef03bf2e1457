#include "app/controls/CImageButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "app/base/AppResources.h"
#include "app/base/ImageView.h"
#include "app/controls/ButtonStrips.h"
#include "app/controls/ControlLogic.h"
#include "imaging/PnUtil.h"
#include "platform/drawing/Blit.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Parallel.h"
#include "platform/process/ResStrings.h"

namespace app {

using platform::Image;
using platform::RECT;

namespace {

constexpr platform::BlendFunction kPerPixelAlpha{255, true};

void BlendWhole(Image& target, int x, int y, const Image& source) {
  platform::AlphaBlendBits(target, RECT{x, y, x + source.Width(), y + source.Height()}, source,
                           RECT{0, 0, source.Width(), source.Height()}, kPerPixelAlpha);
}

// The fitted picture of a button `width` × `height` with `margin`, empty
// when nothing fits.
Image FittedPicture(const Image& source, int width, int height, int margin) {
  const int innerWidth = width - 2 * margin, innerHeight = height - 2 * margin;
  Image picture;
  if (source.IsNull() || innerWidth <= 0 || innerHeight <= 0) return picture;
  if (!picture.Create(innerWidth, innerHeight, 32, true) ||
      imaging::PnUtilScaleImageToFit(source, picture, 3, true) != imaging::kResultOk)
    picture.Destroy();
  return picture;
}

}  // namespace

// Pictures and strips made on a kept thread for a set of buttons. Each job
// works on copies, so a button may change or go while its job runs; the
// owner's end waits for the thread.
struct CImageButton::Ahead {
  struct Picture {
    Image source;
    int width, height, margin;
    Image fitted;
  };
  struct Strip {
    int width, height, margin;
    Image strip;
  };
  std::vector<Picture> pictures;
  std::vector<Strip> strips;
  Image framePicture;
  std::atomic<int> next{0};
  bool finished = false;
  std::unique_ptr<platform::Helpers> helpers;  // last: ends first, waiting for the thread

  int Count() const { return static_cast<int>(strips.size() + pictures.size()); }
  void Make(int i) {
    if (i < static_cast<int>(strips.size())) {
      Strip& s = strips[static_cast<std::size_t>(i)];
      s.strip = ButtonStrips::MakeStrip(framePicture, s.width, s.height, s.margin);
      return;
    }
    Picture& p = pictures[static_cast<std::size_t>(i) - strips.size()];
    p.fitted = FittedPicture(p.source, p.width, p.height, p.margin);
  }
  // Takes jobs until none is left (on the kept thread, and on the caller
  // for those the thread did not reach).
  void Work() {
    for (int i = next++; i < Count(); i = next++) Make(i);
  }
  // Waits for the kept thread, makes what it left, and gives the strips to
  // the shared set. A job that failed on the thread (no memory) is made
  // again at the button's paint.
  void Finish() {
    if (std::exchange(finished, true)) return;
    try {
      helpers->Finish();
    } catch (const std::exception&) {
    }
    Work();
    for (Strip& s : strips)
      if (!s.strip.IsNull()) ButtonStrips::AdoptStrip(s.width, s.height, std::move(s.strip));
    strips.clear();
  }
};

void CImageButton::MakeLooksAhead(std::span<CImageButton* const> buttons) {
  auto ahead = std::make_shared<Ahead>();
  if (const Image* frame = ButtonStrips::FramePicture()) ahead->framePicture = *frame;
  for (CImageButton* button : buttons) {
    const int w = button->width(), h = button->height();
    if (!ahead->framePicture.IsNull() && !ButtonStrips::HasStrip(w, h) &&
        std::none_of(ahead->strips.begin(), ahead->strips.end(),
                     [&](const Ahead::Strip& s) { return s.width == w && s.height == h; }))
      ahead->strips.push_back({w, h, button->margin_, {}});
    if (!button->source_.IsNull() && !button->pictureFitted_) {
      button->aheadPicture_ = static_cast<int>(ahead->pictures.size());
      ahead->pictures.push_back({button->source_, w, h, button->margin_, {}});
    }
    button->ahead_ = ahead;
  }
  Ahead* const work = ahead.get();
  ahead->helpers = std::make_unique<platform::Helpers>(1, [work] { work->Work(); });
  ahead->helpers->Wake();
}

void CImageButton::TakeLooksAhead() {
  const std::shared_ptr<Ahead> ahead = std::exchange(ahead_, nullptr);
  ahead->Finish();
  const int index = std::exchange(aheadPicture_, -1);
  if (index < 0 || pictureFitted_) return;
  Ahead::Picture& made = ahead->pictures[static_cast<std::size_t>(index)];
  if (made.width != width() || made.height != height() || made.margin != margin_ || made.fitted.IsNull()) return;
  picture_ = std::move(made.fitted);
  pictureFitted_ = true;
}

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent) {
  ButtonStrips::AddButton();
  setMouseTracking(true);  // hover follows the pointer
}

CImageButton::CImageButton(const QString& caption, QWidget* parent) : CImageButton(parent) { setText(caption); }

CImageButton::~CImageButton() { ButtonStrips::RemoveButton(); }

bool CImageButton::SetButtonPicture(int stringId) { return SetButtonPictureFile(platform::LoadResString(stringId)); }

bool CImageButton::SetButtonPictureFile(const std::string& fileName) {
  aheadPicture_ = -1;  // made for the picture before
  source_.Destroy();
  picture_.Destroy();
  Image loaded;
  const bool usable = !fileName.empty() &&
                      platform::LoadImageFile(platform::JoinPath(SkinFolder(), fileName), loaded) &&
                      loaded.Bpp() == 32 && loaded.HasAlpha();
  if (usable) {
    imaging::PnUtilPremultiplyAlpha(loaded);
    source_ = std::move(loaded);
    RefitPicture();
  }
  update();
  return usable;
}

// The picture is kept as loaded and fitted again at the next paint after
// the button's size changes, so a button laid out after loading still fits
// it, and buttons made while the window is built fit theirs once, at the
// size they are shown at.
void CImageButton::RefitPicture() {
  picture_.Destroy();
  pictureFitted_ = false;
}

void CImageButton::FitPicture() {
  picture_ = FittedPicture(source_, width(), height(), margin_);
  pictureFitted_ = true;
}

// While looks are made ahead the strip is taken at the first paint.
void CImageButton::TakeStrip() { strip_ = ahead_ ? nullptr : ButtonStrips::StripFor(width(), height(), margin_); }

int CImageButton::GetCheck() const { return checkBox_ && checked_ ? 1 : 0; }

void CImageButton::SetCheck(int checked) {
  checked_ = checked != 0;
  update();
}

int CImageButton::GetState() const {
  int state = (isDown() ? kStatePushed : 0) | (hasFocus() ? kStateFocus : 0);
  if (checked_) state |= checkBox_ ? 3 : kStatePushed;
  return state;
}

void CImageButton::SetState(bool pressed) {
  setDown(pressed);
  checked_ = pressed;
  update();
}

void CImageButton::SetCheckBoxStyle(bool checkBox) {
  checkBox_ = checkBox;
  update();
}
void CImageButton::SetFocusLook(bool on) {
  focusLook_ = on;
  update();
}
void CImageButton::SetMargin(int pixels) {
  margin_ = std::max(0, pixels);
  RefitPicture();
  TakeStrip();
  update();
}
void CImageButton::SetToggleLook(bool on) {
  toggleLook_ = on;
  update();
}
void CImageButton::SetTextAlways(bool on) {
  textAlways_ = on;
  update();
}
void CImageButton::SetShiftWhenPressed(bool on) {
  shiftWhenPressed_ = on;
  update();
}

int CImageButton::CurrentFrame() const {
  return ChooseButtonFrame(ButtonLook{checked_, ChecksShow(), isDown(), !isEnabled(), hover_, hasFocus(), focusLook_});
}

void CImageButton::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  if (ahead_) TakeLooksAhead();
  if (!strip_) TakeStrip();
  if (!pictureFitted_) FitPicture();
  Image& buffer = ButtonStrips::Buffer(w, h);
  if (buffer.IsNull()) return;
  const QColor face = palette().color(QPalette::Button);
  imaging::PnUtilFillImage(buffer, platform::MakeRgb(face.red(), face.green(), face.blue()), 255,
                           platform::SIZE{w, h});
  const int frame = CurrentFrame();
  if (strip_)
    platform::AlphaBlendBits(buffer, RECT{0, 0, w, h}, *strip_, RECT{frame * w, 0, (frame + 1) * w, h},
                             kPerPixelAlpha);
  if (!picture_.IsNull()) {
    const bool shift = shiftWhenPressed_ && (isDown() || (checked_ && ChecksShow()));
    const int at = margin_ + (shift ? 1 : 0);
    if (isEnabled()) {
      BlendWhole(buffer, at, at, picture_);
    } else {
      Image grey = picture_;
      GreyOutPicture(grey);
      BlendWhole(buffer, at, at, grey);
    }
  }
  QPainter painter(this);
  painter.drawImage(0, 0, ViewPremultiplied(buffer, w, h));
  if (focusLook_ && hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
    painter.drawRect(QRect(2, 2, w - 5, h - 5));
  }
  if (picture_.IsNull() || textAlways_) DrawCaption(painter);
}

void CImageButton::DrawCaption(QPainter& painter) {
  const int inset = 2 * margin_ + 2;
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.setPen(palette().color(group, QPalette::ButtonText));
  painter.setFont(font());
  painter.drawText(rect().adjusted(inset, inset, -inset, -inset), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CImageButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  RefitPicture();
  TakeStrip();
}

void CImageButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hover_ = true;
  update();
}

void CImageButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hover_ = false;
  setDown(false);
  update();
}

void CImageButton::mouseMoveEvent(QMouseEvent* event) {
  if (!hover_ && rect().contains(event->position().toPoint())) {
    hover_ = true;
    update();
  }
  QAbstractButton::mouseMoveEvent(event);
}

// A double click arrives here too (Qt's default), so quick clicks each
// count.
void CImageButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) checked_ = !checked_;
  QAbstractButton::mousePressEvent(event);
}

// The space key would click the focused button behind the bar's back.
void CImageButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void CImageButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  QAbstractButton::keyReleaseEvent(event);
}

void CImageButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

}  // namespace app
