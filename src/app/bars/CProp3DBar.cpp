/*
 * Builds the 3D figure bar and sends its changes to the active page as masked Prop3DVal values, as
 * the 2D bar does. The bar holds an angle pad with snapping, lens and distance sliders, four lens
 * preset buttons, and a button that shows or hides the lens group. A press on the pad or a slider
 * opens a new undoable command drawn fast, later moves fold into it, and a release redraws in
 * full. A 300 ms timer, idle while the left button is held, does three things: it stores the show
 * button's state in the preferences, checks the preset matching the lens slider, and shows or
 * hides the lens group.
 */
#include "app/bars/CProp3DBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include "app/controls/CImageButton.h"
#include "app/controls/CLAngButton.h"
#include "app/controls/CMySliderCtrl.h"
#include "page/model/PnGlobal.h"

namespace app {
namespace {

using page::Prop3DVal;

enum : int {
  kTipPad = 256,
  kTipSnap = 257,
  kTipLens = 162,
  kTipShow = 262,
  kPictureFirstLens = 314,  // to 317
  kPictureShow = 318,
  kPadIcon = 187,
};

// A pad change always marks both angles, the lens and the reserved field, because a snap may swap
// the lens into reserved and a later move swaps it back (see OnPad).
constexpr int kPadChange = Prop3DVal::kVerticalAngle | Prop3DVal::kHorizontalAngle | Prop3DVal::kLens |
                           Prop3DVal::kReserved;

// A button counts as on when its state has the pushed bit, whatever its other bits.
bool IsOn(const CImageButton* button) { return (button->GetState() & CImageButton::kStatePushed) != 0; }

}  // namespace

CProp3DBar::CProp3DBar(QWidget* parent) : CHideDlgBar(parent) {
  setObjectName(QStringLiteral("CProp3DBar"));
  BuildControls();
  ConnectControls();
  LoadControls();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CProp3DBar::OnTimer);
  timer_->start(300);
  // Run once at once so the lens group and the preset checks match the preference before the first
  // tick, 300 ms later.
  OnTimer();
}

void CProp3DBar::BuildControls() {
  pad_ = new CLAngButton(this);
  pad_->setFixedSize(180, 90);
  pad_->SetIconId(kPadIcon);
  pad_->SetSnap(true);
  pad_->SetMoveAllowed(true);
  SetTip(pad_, kTipPad);
  snap_ = new QCheckBox(QStringLiteral("吸着"), this);
  snap_->setChecked(true);
  SetTip(snap_, kTipSnap);
  // The slider runs reversed: its position is kLensSliderMax minus the lens value, so a lens of 0
  // puts it at the far end.
  lens_ = MakeSlider(0, kLensSliderMax, {40, 89, 125, 170});
  SetTip(lens_, kTipLens);
  distance_ = MakeSlider(0, 100, {25, 50, 75});
  const char* lensCaptions[] = {"広角", "標準", "望遠", "平行"};
  for (std::size_t i = 0; i < lensButtons_.size(); ++i) {
    lensButtons_[i] = new CImageButton(QString::fromUtf8(lensCaptions[i]), this);
    lensButtons_[i]->SetButtonPicture(kPictureFirstLens + static_cast<int>(i));
    lensButtons_[i]->setFixedSize(36, 24);
  }
  show_ = new CImageButton(QStringLiteral("具"), this);
  show_->SetButtonPicture(kPictureShow);
  show_->SetShiftWhenPressed(false);
  show_->setFixedSize(24, 24);
  SetTip(show_, kTipShow);
  const page::AppPrefs* prefs = page::PnGlobal::Get().prefs.get();
  // With no preferences the lens group starts shown.
  show_->SetCheck(prefs == nullptr || prefs->mShow3DTool != 0 ? 1 : 0);

  const char* labelTexts[] = {"上下", "左右", "レンズ", "距離", "近い ← → 遠い"};
  for (std::size_t i = 0; i < labels_.size(); ++i) labels_[i] = MakeLabel(QString::fromUtf8(labelTexts[i]));
  verticalText_ = new QLabel(this);
  horizontalText_ = new QLabel(this);
  lensText_ = new QLabel(this);
  distanceText_ = new QLabel(this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 12, 4, 4);
  grid->addWidget(pad_, 0, 0, 1, 4);
  grid->addWidget(show_, 0, 4, Qt::AlignTop);
  grid->addWidget(labels_[0], 1, 0);
  grid->addWidget(verticalText_, 1, 1);
  grid->addWidget(labels_[1], 1, 2);
  grid->addWidget(horizontalText_, 1, 3);
  grid->addWidget(snap_, 1, 4);
  grid->addWidget(labels_[2], 2, 0);
  grid->addWidget(lens_, 2, 1, 1, 3);
  grid->addWidget(lensText_, 2, 4);
  for (std::size_t i = 0; i < lensButtons_.size(); ++i) grid->addWidget(lensButtons_[i], 3, static_cast<int>(i));
  grid->addWidget(labels_[3], 4, 0);
  grid->addWidget(distance_, 4, 1, 1, 3);
  grid->addWidget(distanceText_, 4, 4);
  grid->addWidget(labels_[4], 5, 1, 1, 3);
  grid->setRowStretch(6, 1);
}

void CProp3DBar::ConnectControls() {
  for (CMySliderCtrl* slider : {lens_, distance_}) {
    connect(slider, &CMySliderCtrl::sigPressed, this, [this, slider] { OnSliderPressed(slider); });
    connect(slider, &CMySliderCtrl::sigScroll, this, [this, slider] { OnSliderScroll(slider); });
    connect(slider, &CMySliderCtrl::sigBeforeRelease, this, [this, slider] { OnSliderBeforeRelease(slider); });
    // Clears the ignore that OnSliderBeforeRelease set, so only the scroll arriving between the
    // two release signals is dropped.
    connect(slider, &CMySliderCtrl::sigAfterRelease, this, [this] { ignoreScroll_ = false; });
  }
  for (std::size_t i = 0; i < lensButtons_.size(); ++i)
    connect(lensButtons_[i], &CImageButton::clicked, this, [this, i] { OnLensButton(static_cast<int>(i)); });
  // Press opens a new command drawn fast, a drag folds in fast, a snap folds in at full quality
  // with the lens swap, and a release folds in at full quality.
  connect(pad_, &CLAngButton::sigPressed, this, [this] { OnPad({1, false, kRedrawDragging}); });
  connect(pad_, &CLAngButton::sigDragged, this, [this] { OnPad({0, false, kRedrawDragging}); });
  connect(pad_, &CLAngButton::sigSnapped, this, [this] { OnPad({0, true, kRedrawNormal}); });
  connect(pad_, &CLAngButton::sigReleased, this, [this] { OnPad({0, false, kRedrawNormal}); });
  connect(snap_, &QCheckBox::toggled, this, [this](bool on) {
    pad_->SetSnap(on);
    pad_->update();
  });
}

// The group the show button toggles; the pad and the show button itself stay outside it, so the
// button can always turn the group back on.
std::vector<QWidget*> CProp3DBar::LensGroup() const {
  std::vector<QWidget*> group{lens_, distance_, snap_, verticalText_, horizontalText_, lensText_, distanceText_};
  group.insert(group.end(), lensButtons_.begin(), lensButtons_.end());
  group.insert(group.end(), labels_.begin(), labels_.end());
  return group;
}

// ---- values and controls -------------------------------------------------------

void CProp3DBar::ShowValues(const page::Prop3DVal& value) {
  value_ = value;
  LoadControls();
  update();
}

void CProp3DBar::LoadControls() {
  // The pad's vertical axis has the opposite sign of the stored vertical angle. For example, a
  // verticalAngle of 30 puts the pad at -30, and ReadControls and ShowAngleTexts negate it back to
  // 30.
  pad_->SetAngles(value_.horizontalAngle, -value_.verticalAngle);
  lens_->setValue(kLensSliderMax - value_.lens);
  distance_->setValue(value_.distance);
  ShowAngleTexts();
  ShowLensText();
  ShowDistanceText();
}

void CProp3DBar::ReadControls() {
  const PadAngles angles = pad_->GetAngles();
  value_.horizontalAngle = angles.horizontal;
  value_.verticalAngle = -angles.vertical;
  // Undoes the reversal made in LoadControls.
  value_.lens = kLensSliderMax - lens_->value();
  value_.distance = distance_->value();
}

void CProp3DBar::ShowLensText() { lensText_->setText(QString::number(kLensSliderMax - lens_->value())); }
void CProp3DBar::ShowDistanceText() { distanceText_->setText(QString::number(distance_->value())); }
void CProp3DBar::ShowAngleTexts() {
  const PadAngles angles = pad_->GetAngles();
  horizontalText_->setText(QString::number(angles.horizontal));
  verticalText_->setText(QString::number(-angles.vertical));
}

void CProp3DBar::Apply(int newCommand, int mode) {
  ReadControls();
  ApplyValue(value_, newCommand, mode);
  value_.ClearMask();
}

// ---- sliders and lens buttons ------------------------------------------------------

void CProp3DBar::TakeSlider(CMySliderCtrl* slider) {
  if (slider == lens_) {
    ShowLensText();
    value_.mask |= Prop3DVal::kLens;
  } else {
    ShowDistanceText();
    value_.mask |= Prop3DVal::kDistance;
  }
}

void CProp3DBar::OnSliderPressed(CMySliderCtrl* slider) {
  // A press always lets scrolls through again, whatever the last release left.
  ignoreScroll_ = false;
  TakeSlider(slider);
  Apply(1, kRedrawDragging);
}

void CProp3DBar::OnSliderScroll(CMySliderCtrl* slider) {
  if (ignoreScroll_) return;
  TakeSlider(slider);
  // Scrolls during a drag fold into the press's command and draw fast.
  Apply(0, kRedrawDragging);
}

// The end of a drag is drawn fully; the slider's own scroll after the
// release would only draw it fast again.
void CProp3DBar::OnSliderBeforeRelease(CMySliderCtrl* slider) {
  TakeSlider(slider);
  Apply(0, kRedrawNormal);
  // Set only after the full redraw, so the slider's own scroll that follows is dropped until
  // sigAfterRelease.
  ignoreScroll_ = true;
}

void CProp3DBar::OnLensButton(int index) {
  // kLensPositions holds slider positions, not lens values; the lens becomes kLensSliderMax minus
  // the chosen position.
  lens_->setValue(kLensPositions[static_cast<std::size_t>(index)]);
  TakeSlider(lens_);
  lens_->setFocus(Qt::OtherFocusReason);
  Apply(1, kRedrawNormal);
  // Only the preset equal to the slider's position is checked; a position between presets leaves
  // all four unchecked.
  for (std::size_t i = 0; i < lensButtons_.size(); ++i)
    lensButtons_[i]->SetCheck(lens_->value() == kLensPositions[i] ? 1 : 0);
}

// ---- the angle pad -----------------------------------------------------------------

void CProp3DBar::OnPad(PadNotice notice) {
  if (pad_->IsMoving()) {
    // Ctrl-drag pans the first selected figure; other shapes leave the
    // calculation undone, and nothing is applied.
    const POINT offset = pad_->TakeMoveOffset();
    page::Calc3DMoveVal move;
    move.dx = offset.x;
    move.dy = offset.y;
    // The calculation sets done, the new target and the offset result on `move`.
    page::PnGlobal::Get().RunCalcOnSelection(move);
    // Neither applied nor marked when the calculation was not done, so value_ and its mask stay as
    // they were.
    if (!move.done) return;
    value_.targetX = move.targetX;
    value_.targetY = move.targetY;
    value_.targetZ = move.targetZ;
    // Only the target is marked; the pad's angles are not read back during a pan.
    value_.mask |= Prop3DVal::kTarget;
    ApplyValue(value_, notice.newCommand, notice.mode);
    value_.ClearMask();
    return;
  }
  ReadControls();
  value_.mask |= kPadChange;
  // reserved holds -1 when no lens is kept. For example, with lens 50 a snap sets reserved to 50
  // and lens to 0, and a further snap keeps the 50. The next press, drag or release that is not a
  // snap restores lens 50 and sets reserved back to -1.
  if (notice.lensSwap) {
    // An exact front, side or top view is drawn in parallel projection; the
    // lens is kept to come back with the next press.
    if (value_.reserved == -1) {
      value_.reserved = value_.lens;
      value_.lens = 0;
    }
  } else if (value_.reserved != -1) {
    value_.lens = value_.reserved;
    value_.reserved = -1;
  }
  ApplyValue(value_, notice.newCommand, notice.mode);
  value_.ClearMask();
  ShowAngleTexts();
}

// ---- timer ------------------------------------------------------------------------------

void CProp3DBar::OnTimer() {
  // Waiting for the release keeps the group and the checks from changing under a drag on any
  // control.
  if (LeftButtonDown()) return;
  const bool show = IsOn(show_);
  // Written on every tick the button is up, whether or not the state changed.
  if (page::AppPrefs* prefs = page::PnGlobal::Get().prefs.get()) prefs->mShow3DTool = show ? 1 : 0;
  for (std::size_t i = 0; i < lensButtons_.size(); ++i)
    lensButtons_[i]->SetCheck(lens_->value() == kLensPositions[i] ? 1 : 0);
  // The whole lens group follows the show button together.
  for (QWidget* control : LensGroup()) control->setVisible(show);
}

}  // namespace app
