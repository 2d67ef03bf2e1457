/*
 * Builds the effects dialog and moves one Prop2DVal between its controls and `value` through
 * DoDataExchange. On the way to the controls, the sign of effectBlur becomes effectMode. On the
 * way back it is written into effectBlur again, but only when the read succeeded. EnableControls
 * runs after every exchange and on each colour command: it enables the offsets only while the
 * colour mode is 0, and the blur only for a shadow. "適用" reads the controls, marks the effects bit
 * in `mask` and hands the value to PnGlobal. "最初の設定" copies the effect fields of a default
 * Prop2DVal and writes them back to the controls.
 */
#include "app/dialogs/CKageDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/controls/CColButton.h"
#include "page/model/PnGlobal.h"

namespace app {
namespace {

// These ranges serve both as the spin edits' arrow limits and as the range checks in
// DoDataExchange, so the arrows and the OK check agree.
constexpr int kOffsetMin = -100, kOffsetMax = 100;
constexpr int kBlurMax = 200;
constexpr int kWholeMax = 100;
constexpr int kBrightnessMin = -100, kBrightnessMax = 100;

// SetStepRange bounds only the arrows; CSpinEdit itself accepts any int. A typed value outside the
// range is therefore caught by the exchange's range check, not by the box. The object name is the
// id GetDlgItem finds.
CSpinEdit* MakeSpin(QWidget* parent, const char* id, int minimum, int maximum) {
  auto* spin = new CSpinEdit(parent);
  spin->setObjectName(QString::fromLatin1(id));
  spin->SetStepRange(minimum, maximum);
  spin->setMaximumWidth(90);
  return spin;
}

}  // namespace

CKageDialog::CKageDialog(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("効果設定"));
  BuildControls();
}

void CKageDialog::BuildControls() {
  auto* shadowGroup = new QGroupBox(QStringLiteral("図形の影/縁取り"), this);
  auto* shadow = new QGridLayout(shadowGroup);
  // The order must match EffectMode (0, 1, 2), because Radio takes the index of the checked button
  // as the mode.
  const char* modeTexts[] = {"影", "縁取り（半透明も縁取る）", "縁取り（半透明は縁なし）"};
  for (std::size_t i = 0; i < modes_.size(); ++i) {
    modes_[i] = new QRadioButton(QString::fromUtf8(modeTexts[i]), shadowGroup);
    // The buttons are named 1095, 1096 and 1097 for i = 0, 1, 2.
    modes_[i]->setObjectName(QString::number(1095 + static_cast<int>(i)));
    shadow->addWidget(modes_[i], static_cast<int>(i), 0, 1, 2);
    // A click reads all controls back, and AfterExchange then re-runs EnableControls. A bad number
    // in any edit also shows its warning here.
    connect(modes_[i], &QRadioButton::clicked, this, &CKageDialog::onModeClicked);
  }
  color_ = new CColButton(false, shadowGroup);
  color_->setObjectName(QStringLiteral("1023"));
  color_->setFixedSize(40, 18);
  connect(color_, &CColButton::sigColorCommand, this, &CKageDialog::onColorCommand);
  shadow->addWidget(new QLabel(QStringLiteral("色"), shadowGroup), 3, 0);
  shadow->addWidget(color_, 3, 1);
  offsetX_ = MakeSpin(shadowGroup, "1020", kOffsetMin, kOffsetMax);
  offsetY_ = MakeSpin(shadowGroup, "1018", kOffsetMin, kOffsetMax);
  blur_ = MakeSpin(shadowGroup, "1016", 0, kBlurMax);
  shadow->addWidget(new QLabel(QStringLiteral("位置/幅(横 -100～100)"), shadowGroup), 4, 0);
  shadow->addWidget(offsetX_, 4, 1);
  shadow->addWidget(new QLabel(QStringLiteral("位置/幅(縦 -100～100)"), shadowGroup), 5, 0);
  shadow->addWidget(offsetY_, 5, 1);
  shadow->addWidget(new QLabel(QStringLiteral("ぼかし度(0～200)"), shadowGroup), 6, 0);
  shadow->addWidget(blur_, 6, 1);

  auto* effectGroup = new QGroupBox(QStringLiteral("効果"), this);
  auto* effect = new QGridLayout(effectGroup);
  wholeBlur_ = MakeSpin(effectGroup, "1074", 0, kWholeMax);
  edgeBlur_ = MakeSpin(effectGroup, "1075", 0, kWholeMax);
  brightness_ = MakeSpin(effectGroup, "1072", kBrightnessMin, kBrightnessMax);
  grayscale_ = new QCheckBox(QStringLiteral("グレースケール"), effectGroup);
  grayscale_->setObjectName(QStringLiteral("1076"));
  effect->addWidget(new QLabel(QStringLiteral("全体をぼかす(0～100)"), effectGroup), 0, 0);
  effect->addWidget(wholeBlur_, 0, 1);
  effect->addWidget(new QLabel(QStringLiteral("縁をぼかす(0～100)"), effectGroup), 1, 0);
  effect->addWidget(edgeBlur_, 1, 1);
  effect->addWidget(new QLabel(QStringLiteral("明度（-100～100）"), effectGroup), 2, 0);
  effect->addWidget(brightness_, 2, 1);
  effect->addWidget(grayscale_, 3, 0, 1, 2);

  apply_ = new QPushButton(QStringLiteral("適用"), this);
  defaults_ = new QPushButton(QStringLiteral("最初の設定"), this);
  apply_->setObjectName(QStringLiteral("1015"));
  defaults_->setObjectName(QStringLiteral("1022"));
  // With autoDefault off, neither button becomes the default when it has focus, so Enter is not
  // routed to it.
  apply_->setAutoDefault(false);
  defaults_->setAutoDefault(false);
  connect(apply_, &QPushButton::clicked, this, &CKageDialog::onApply);
  connect(defaults_, &QPushButton::clicked, this, &CKageDialog::onDefaults);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  buttons->addButton(apply_, QDialogButtonBox::ApplyRole);
  buttons->addButton(defaults_, QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(shadowGroup);
  layout->addWidget(effectGroup);
  layout->addWidget(buttons);
}

void CKageDialog::DoDataExchange(DataExchange& dx) {
  if (dx.ToControls()) {
    // The kind of effect rides in the blur field; the edit shows no blur then.
    if (value.effectBlur < 0) {
      // -1 selects kOutlineAll; any other negative value, such as -2 or -5, selects
      // kOutlineOpaque.
      effectMode = value.effectBlur == -1 ? kOutlineAll : kOutlineOpaque;
      value.effectBlur = 0;
    } else {
      effectMode = kShadow;
    }
    color_->SetColor(value.effectColor);
    color_->SetMode(value.effectColorMode);
  } else {
    value.effectColor = color_->Color();
    value.effectColorMode = color_->Mode();
  }
  // Radio works both ways: when writing, it checks the button for effectMode; when reading, it
  // sets effectMode to the checked index.
  dx.Radio({modes_[0], modes_[1], modes_[2]}, effectMode);
  // Offsets and blur matter only while an effect is drawn.
  const bool effectOn = value.effectColorMode == 0;
  dx.Int(offsetX_, value.effectX);
  // Int always moves the number, but the range is checked only while the effect is on. With colour
  // mode 1 and effectX 150, OK still succeeds.
  if (effectOn) dx.IntRange(offsetX_, value.effectX, kOffsetMin, kOffsetMax);
  dx.Int(offsetY_, value.effectY);
  if (effectOn) dx.IntRange(offsetY_, value.effectY, kOffsetMin, kOffsetMax);
  dx.Int(blur_, value.effectBlur);
  if (effectOn) dx.IntRange(blur_, value.effectBlur, 0, kBlurMax);
  dx.Int(wholeBlur_, value.wholeBlur, 0, kWholeMax);
  dx.Int(edgeBlur_, value.edgeBlur, 0, kWholeMax);
  dx.Int(brightness_, value.brightness, kBrightnessMin, kBrightnessMax);
  dx.Check(grayscale_, value.grayscale);
  // Only after a clean read is the outline kind put back into the blur, whatever the blur edit
  // held. For example, kOutlineAll stores -1. After a failure, effectBlur keeps what was read.
  if (dx.FromControls() && !dx.Failed()) {
    if (effectMode == kOutlineAll) value.effectBlur = -1;
    if (effectMode == kOutlineOpaque) value.effectBlur = -2;
  }
}

void CKageDialog::AfterExchange() { EnableControls(); }

void CKageDialog::EnableControls() {
  // The mode comes from the radios as they are now, not from effectMode. It stays kShadow when
  // none is checked.
  int mode = kShadow;
  for (std::size_t i = 0; i < modes_.size(); ++i)
    if (modes_[i]->isChecked()) mode = static_cast<int>(i);
  const bool effectOn = color_->Mode() == 0;
  blur_->setEnabled(effectOn && mode == kShadow);
  offsetX_->setEnabled(effectOn);
  offsetY_->setEnabled(effectOn);
}

void CKageDialog::onModeClicked() { UpdateData(true); }

void CKageDialog::onColorCommand() { EnableControls(); }

void CKageDialog::onApply() {
  // A failed read applies nothing; the warning has already been shown and the failing control
  // focused.
  if (!UpdateData(true)) return;
  // Marks the effect fields as set before the value is handed on.
  value.mask |= page::Prop2DVal::kEffects;
  page::PnGlobal::Get().ApplyPropValue(value, 1, 0);
}

void CKageDialog::onDefaults() {
  // Only the effect fields are reset; `mask` and every other field of `value` stay as they were.
  const page::Prop2DVal defaults;
  value.effectColorMode = defaults.effectColorMode;
  value.effectColor = defaults.effectColor;
  value.effectX = defaults.effectX;
  value.effectY = defaults.effectY;
  value.effectBlur = defaults.effectBlur;
  value.edgeBlur = defaults.edgeBlur;
  value.wholeBlur = defaults.wholeBlur;
  value.grayscale = defaults.grayscale;
  value.brightness = defaults.brightness;
  // Writing the controls decodes the default effectBlur's sign into effectMode again, and
  // AfterExchange re-enables the controls to match.
  UpdateData(false);
  update();
}

}  // namespace app
