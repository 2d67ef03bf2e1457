/*
 * Builds the atmosphere bar as a grid of the style preset buttons with the colour button in the
 * cell after them, four cells to a row. Choosing a style writes the preset into both the kept 2D
 * value and the kept light value, applies the two in one call and then clears both masks. Every
 * shown value, colour change and chosen style ends by recomputing each button's pressed state from
 * the kept values and the colour button's colour. A colour command re-applies at most one coloured
 * style, the first that matched the previous colour.
 */
#include "app/bars/CPropAtmBar.h"

#include <QGridLayout>

#include "app/controls/CColButton.h"
#include "app/controls/CImageButton.h"

namespace app {
namespace {

// Caption text, tooltip number and picture number of one style button, passed to SetTip and
// SetButtonPicture.
struct StyleSpec {
  const char* caption;
  int tooltip;
  int picture;
};

// In the order of CPropAtmBar::kStyleCodes.
constexpr StyleSpec kStyleButtons[CPropAtmBar::kStyleCount] = {
    {"アニメ", 240, 298}, {"外線", 241, 299},   {"リアル", 242, 300},   {"線なし", 243, 301},
    {"シルエ", 244, 302}, {"線", 245, 303},     {"単色", 246, 304},     {"実アニ", 247, 305},
    {"３線無", 248, 306}, {"白黒", 249, 307},   {"ぼかし", 252, 308},   {"グレー", 250, 309},
    {"太アニメ", 253, 310}, {"アニ影", 254, 311}, {"線無影", 255, 312}, {"アニべた", 423, 427},
    {"金色", 424, 428},   {"石像", 425, 429},   {"中アニメ", 426, 430},
};

constexpr int kTipColor = 251;
constexpr platform::COLORREF kStartColor = platform::MakeRgb(150, 150, 250);
// With 19 buttons in 4 columns, rows 0 to 3 are full and row 4 holds three buttons, leaving its
// column 3 free.
constexpr int kColumns = 4;

}  // namespace

CPropAtmBar::CPropAtmBar(QWidget* parent) : CHideDlgBar(parent) {
  setObjectName(QStringLiteral("CPropAtmBar"));
  BuildControls();
  UpdateStyleButtons();
}

void CPropAtmBar::BuildControls() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setSpacing(2);
  for (int i = 0; i < kStyleCount; ++i) {
    const StyleSpec& spec = kStyleButtons[i];
    auto* button = new CImageButton(QString::fromUtf8(spec.caption), this);
    button->SetButtonPicture(spec.picture);
    button->setFixedSize(44, 36);
    SetTip(button, spec.tooltip);
    styles_[static_cast<std::size_t>(i)] = button;
    // Index 9, for example, goes to row 9 / 4 = 2 and column 9 % 4 = 1.
    grid->addWidget(button, i / kColumns, i % kColumns);
    const int code = kStyleCodes[static_cast<std::size_t>(i)];
    // The lambda captures the style code rather than the index, so a button at a position whose
    // code differs (code 11 at index 9) sets that code's preset.
    connect(button, &CImageButton::clicked, this, [this, code] { ChooseStyle(code); });
  }
  color_ = new CColButton(true, this);
  color_->SetColor(kStartColor);
  color_->setFixedSize(44, 20);
  SetTip(color_, kTipColor);
  // 19 / 4 = 4 and 19 % 4 = 3: the free last cell of row 4.
  grid->addWidget(color_, kStyleCount / kColumns, kStyleCount % kColumns);
  grid->setRowStretch(kStyleCount / kColumns + 1, 1);
  // Of the signal's three arguments only the previous colour is used.
  connect(color_, &CColButton::sigColorCommand, this,
          [this](int, unsigned previousColor, int) { onColorCommand(previousColor); });
}

// Linear search over kStyleCodes; a code not in the list gives null.
CImageButton* CPropAtmBar::ButtonOfStyle(int code) const {
  for (std::size_t i = 0; i < kStyleCodes.size(); ++i)
    if (kStyleCodes[i] == code) return styles_[i];
  return nullptr;
}

void CPropAtmBar::Show2DValues(const page::Prop2DVal& value) {
  value2D_ = value;
  UpdateStyleButtons();
}

void CPropAtmBar::ShowLTValues(const page::PropLTVal& value) {
  // Only the mask and these five fields are copied; any other field of valueLT_ keeps what it had.
  valueLT_.mask = value.mask;
  valueLT_.lightVertical = value.lightVertical;
  valueLT_.lightHorizontal = value.lightHorizontal;
  valueLT_.brightness = value.brightness;
  valueLT_.contrast = value.contrast;
  valueLT_.shading = value.shading;
  UpdateStyleButtons();
}

void CPropAtmBar::SetColor(platform::COLORREF color) {
  color_->SetColor(color);
  UpdateStyleButtons();
}

platform::COLORREF CPropAtmBar::GetColor() const { return color_->Color(); }

// A style counts as in force only if both the 2D value and the light value agree with its preset
// for the given colour.
bool CPropAtmBar::Matches(int code, platform::COLORREF color) const {
  return value2D_.IsStylePreset(code, color) && valueLT_.IsStylePreset(code, color);
}

void CPropAtmBar::UpdateStyleButtons() {
  for (std::size_t i = 0; i < styles_.size(); ++i) styles_[i]->SetCheck(Matches(kStyleCodes[i], GetColor()) ? 1 : 0);
}

void CPropAtmBar::ChooseStyle(int code, bool forced) {
  UpdateStyleButtons();
  // Unless forced, choosing the style already in force applies nothing and adds no command.
  if (!forced && Matches(code, GetColor())) return;
  value2D_.ApplyStylePreset(code, GetColor());
  // Only the 2D value receives the chosen colour.
  valueLT_.ApplyStylePreset(code, 0);
  page::PropVal* const values[] = {&value2D_, &valueLT_};
  // Both values go in one call with 1 for a new command, so the style is a single undo step.
  ApplyValues(values, 1, kRedrawNormal);
  // Clearing the masks keeps this style's fields from being sent again with the next change.
  value2D_.ClearMask();
  valueLT_.ClearMask();
  UpdateStyleButtons();
}

// The colour belongs to the styles that use it: one in force is set again
// with the new colour; others only keep the colour for later.
void CPropAtmBar::onColorCommand(platform::COLORREF previousColor) {
  // The list's order decides which style wins when more than one matched the old colour; forcing
  // applies it even if the values already match with the new colour, and the return stops after
  // the first.
  for (const int code : kColouredStyles) {
    if (Matches(code, previousColor)) {
      ChooseStyle(code, true);
      return;
    }
  }
  // No coloured style was in force: the new colour is only kept for a later choice, and the
  // buttons are refreshed against it.
  UpdateStyleButtons();
}

}  // namespace app
