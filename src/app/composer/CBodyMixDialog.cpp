/*
 * Lets the user compose a person from library parts. The part pages send chosen files, four
 * sliders set the body ratio and the selected part's size, up-down and front-back values, an angle
 * pad turns the view, and a preview button draws the result. PrepareMix must succeed before the
 * dialog initialises: the controls read the mix as they are built, and initialisation stops with a
 * fatal error without one. Every edit writes straight into the mix and repaints the preview, which
 * shares the dialog's mix through a raw pointer. Closing, by button or by window, goes through
 * OnClose, which offers to save an unsaved person first.
 */
#include "app/composer/CBodyMixDialog.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/AppStrings.h"
#include "app/base/WaitCursor.h"
#include "app/composer/CLibMixContain.h"
#include "app/controls/CLAngButton.h"
#include "app/controls/CMySliderCtrl.h"
#include "app/dialogs/DialogControls.h"
#include "facade/KxLibV.h"
#include "page/base/ResultCodes.h"
#include "page/model/PnGlobal.h"
#include "platform/desktop/FileDialog.h"
#include "platform/files/Paths.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"
#include "platform/process/Hooks.h"

namespace app {

namespace {

constexpr int kAngleIcon = 185;
constexpr int kFatalLine = 99;
// Every slider, so that each label can be filled once the controls exist.
constexpr int kSliderIds[] = {CBodyMixDialog::kRatio, CBodyMixDialog::kSize, CBodyMixDialog::kUpDown,
                              CBodyMixDialog::kFrontBack};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Maps a slider id to the id of the label beside it; any id not listed, kRatio included, gets the
// ratio's label.
int LabelOf(int slider) {
  switch (slider) {
    case CBodyMixDialog::kFrontBack: return CBodyMixDialog::kFrontBackLabel;
    case CBodyMixDialog::kUpDown: return CBodyMixDialog::kUpDownLabel;
    case CBodyMixDialog::kSize: return CBodyMixDialog::kSizeLabel;
    default: return CBodyMixDialog::kRatioLabel;
  }
}

}  // namespace

// ---- the preview -------------------------------------------------------------------------------

CMixViewButton::CMixViewButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QString::number(CBodyMixDialog::kPreview));
  setText(QStringLiteral("3D表示"));
  setMinimumSize(240, 320);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Draws the composition afresh at the widget's current size on every paint. With no mix, a failed
// image or a nonzero DrawPreview result, nothing is drawn.
void CMixViewButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (mix_ == nullptr) return;
  platform::Image picture;
  if (!picture.Create(width(), height(), 32)) return;
  {
    // The drawing context lives only for the draw and is gone before the bits are read.
    platform::Dc dc(picture);
    if (mix_->DrawPreview(dc, platform::RECT{0, 0, width(), height()}) != 0) return;
  }
  // The QImage wraps the picture's bits without copying, so it is drawn before the picture goes
  // out of scope; RGB32 ignores the fourth byte.
  const QImage shown(picture.Bits(), picture.Width(), picture.Height(), picture.Pitch(), QImage::Format_RGB32);
  painter.drawImage(0, 0, shown);
}

// ---- the dialog ----------------------------------------------------------------------------------

CBodyMixDialog::CBodyMixDialog(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("人物の合成"));
}

CBodyMixDialog::~CBodyMixDialog() = default;

// Creates the composition and seeds the height field from its target height before the defaults
// load. On a nonzero result the mix is dropped, so OnInitDialog would then stop with a fatal
// error.
int CBodyMixDialog::PrepareMix() {
  mix_ = std::make_unique<page::SMix>();
  heightCm_ = mix_->targetHeight;
  const int result = mix_->LoadDefaults(false);
  if (result != 0) mix_.reset();
  return result;
}

CMySliderCtrl* CBodyMixDialog::Slider(int id) const { return Item<CMySliderCtrl>(id); }

// Moves the height field to and from heightCm_, refusing values outside 10 to 500.
void CBodyMixDialog::DoDataExchange(DataExchange& dx) { dx.Int(Item<QLineEdit>(kHeight), heightCm_, 10, 500); }

void CBodyMixDialog::OnInitDialog() {
  if (!mix_) page::PnGlobal::FatalError("BodyMixDialog", kFatalLine);
  BuildControls();
  // Every slider starts at 50, so the ratio label reads "5.0" and the others read "50".
  for (int id : kSliderIds) UpdateSliderLabel(id);
}

void CBodyMixDialog::BuildControls() {
  using dialogs::MakeButton;
  using dialogs::Text;
  partPages_ = new CLibMixContain(page::PnGlobal::Get().GetDataFolder(), this);
  partPages_->setMinimumWidth(200);
  connect(partPages_, &CLibMixContain::sigPartChosen, this,
          [this](int request, const QString& path) { OnPartChosen(request, path.toStdString()); });

  // Makes one slider with range 0 to 100, starting at 50, with its tip and a label named by
  // LabelOf, and lays out caption, slider and label in a row. Each scroll goes to OnSlider with
  // this slider's id.
  const auto slider = [this](int id, const char* caption, int tip, QBoxLayout* into) {
    auto* control = new CMySliderCtrl(this);
    control->setObjectName(QString::number(id));
    control->setRange(0, 100);
    control->setValue(50);
    control->setToolTip(Q(LoadAppString(tip)));
    auto* label = new QLabel(this);
    label->setObjectName(QString::number(LabelOf(id)));
    label->setMinimumWidth(32);
    connect(control, &CMySliderCtrl::sigScroll, this, [this, id] { OnSlider(id); });
    into->addLayout(dialogs::Row({Text(this, QString::fromUtf8(caption)), control, label}));
  };
  auto* whole = new QVBoxLayout;
  slider(kRatio, "頭身", kStrMixSliderTip, whole);
  whole->addLayout(
      dialogs::Row({Text(this, QStringLiteral("身長")), dialogs::MakeEdit(this, kHeight, 4), Text(this, QStringLiteral("cm"))}));
  auto* selected = new QVBoxLayout;
  // The three part sliders take the string ids that follow kStrMixSliderTip, in the order size,
  // up-down, front-back.
  slider(kSize, "大小", kStrMixSliderTip + 1, selected);
  slider(kUpDown, "上下", kStrMixSliderTip + 2, selected);
  slider(kFrontBack, "前後", kStrMixSliderTip + 3, selected);
  QPushButton* next = MakeButton(this, kSelectNext, QStringLiteral("選択切替"));
  QPushButton* remove = MakeButton(this, kDelete, QStringLiteral("削除"));
  remove->setToolTip(Q(LoadAppString(kStrMixDeleteTip)));
  selected->addLayout(dialogs::Row({next, remove}));
  connect(next, &QPushButton::clicked, this, &CBodyMixDialog::OnSelectNext);
  connect(remove, &QPushButton::clicked, this, &CBodyMixDialog::OnDelete);

  angleButton_ = new CLAngButton(this);
  angleButton_->setObjectName(QString::number(kAngle));
  angleButton_->SetIconId(kAngleIcon);
  angleButton_->setFixedSize(180, 90);
  // The pad starts where the preview looks from.
  double horizontal = 0, vertical = 0;
  mix_->GetViewAngles(horizontal, vertical);
  // Folds an angle into -180..180, clamps it to ±limit and rounds it: a horizontal 370 becomes 10,
  // and a vertical 135 becomes 90.
  const auto degrees = [](double d, int limit) {
    d = std::remainder(d, 360.0);
    return static_cast<int>(std::lround(std::clamp(d, -double(limit), double(limit))));
  };
  angleButton_->SetAngles(degrees(horizontal, 180), degrees(vertical, 90));
  connect(angleButton_, &CLAngButton::sigPressed, this, &CBodyMixDialog::OnAngle);
  connect(angleButton_, &CLAngButton::sigDragged, this, &CBodyMixDialog::OnAngle);

  // "保存" keeps the dialog open; "終了" asks before an unsaved person goes.
  QPushButton* save = MakeButton(this, kSave, QStringLiteral("保存"));
  QPushButton* close = MakeButton(this, kClose, QStringLiteral("終了"));
  save->setToolTip(Q(LoadAppString(kStrMixSaveTip)));
  close->setToolTip(Q(LoadAppString(kStrMixCloseTip)));
  // None of these buttons is auto-default, so focusing one does not make it the button that Enter
  // presses.
  for (QPushButton* button : {save, close, next, remove}) button->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(close, &QPushButton::clicked, this, &CBodyMixDialog::OnClose);

  preview_ = new CMixViewButton(this);
  // The preview holds a raw pointer to the mix, which the dialog owns through mix_.
  preview_->SetMix(mix_.get());

  auto* controls = new QVBoxLayout;
  controls->addWidget(dialogs::MakeGroup(this, QStringLiteral("全身"), whole, 1083));
  controls->addWidget(dialogs::MakeGroup(this, QStringLiteral("選択アイテム"), selected, 1084));
  controls->addWidget(Text(this, QStringLiteral("表示角度")));
  controls->addWidget(angleButton_, 0, Qt::AlignHCenter);
  controls->addStretch();
  controls->addLayout(dialogs::Row({save, close}));
  auto* left = new QVBoxLayout;
  left->addWidget(partPages_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(controls);
  layout->addWidget(preview_, 1);
}

void CBodyMixDialog::UpdateSliderLabel(int id) {
  auto* label = Item<QLabel>(LabelOf(id));
  CMySliderCtrl* control = Slider(id);
  if (label == nullptr || control == nullptr) return;
  const int position = control->value();
  // The ratio slider shows tenths, so position 65 reads "6.5"; the others show the position as it
  // is.
  QString text = id == kRatio ? QString::asprintf("%3.1f", position * 0.1) : QString::number(position);
  if (text.isEmpty()) text = QString::number(position);
  label->setText(text);
}

// The ratio applies to the whole body. A part slider rewrites only its own value among the
// selected part's three, after reading the other two back from the mix so they stay unchanged.
void CBodyMixDialog::OnSlider(int id) {
  UpdateSliderLabel(id);
  const int position = Slider(id)->value();
  if (id == kRatio) {
    mix_->SetBodyRatio(position);
  } else {
    int size = 50, upDown = 50, frontBack = 50;
    mix_->GetSelectedPartValues(size, upDown, frontBack);
    (id == kSize ? size : id == kUpDown ? upDown : frontBack) = position;
    mix_->SetSelectedPartValues(size, upDown, frontBack);
  }
  RedrawPreview();
}

// Brings the three part sliders and their labels to the selected part's values, which stay 50
// unless GetSelectedPartValues sets them, and then repaints.
void CBodyMixDialog::ShowSelectedPartValues() {
  int size = 50, upDown = 50, frontBack = 50;
  mix_->GetSelectedPartValues(size, upDown, frontBack);
  Slider(kSize)->setValue(size);
  Slider(kUpDown)->setValue(upDown);
  Slider(kFrontBack)->setValue(frontBack);
  for (int id : {int{kSize}, int{kUpDown}, int{kFrontBack}}) UpdateSliderLabel(id);
  RedrawPreview();
}

void CBodyMixDialog::RedrawPreview() {
  if (preview_ != nullptr) preview_->RedrawPreview();
}

// The request packs two things. Its last digit is the part kind, 0 to 3, and anything else is
// ignored; a quotient by 10 of zero replaces that kind's part file, and any other value adds a
// part. For example, 12 adds a part of kind 2, and 3 sets the file of kind 3.
void CBodyMixDialog::OnPartChosen(int request, const std::string& path) {
  const int kind = request % 10;
  if (kind < 0 || kind > 3) return;
  int result = 0;
  {
    WaitCursor wait;
    result = request / 10 == 0 ? mix_->SetPartFile(kind, path) : mix_->AddPart(kind, path, true, false);
  }
  // The composition keeps what it had; the user hears why.
  if (result < 0) page::ReportErrorCode(result);
  // The sliders are refreshed even after a failure.
  ShowSelectedPartValues();
}

// Serves both a press and a drag on the pad: the pad's angles go to the mix as they are, and the
// preview repaints.
void CBodyMixDialog::OnAngle() {
  const PadAngles angles = angleButton_->GetAngles();
  mix_->SetViewAngles(angles.horizontal, angles.vertical);
  RedrawPreview();
}

void CBodyMixDialog::OnDelete() {
  mix_->DeleteSelectedPart();
  // A deleted item leaves nothing selected: the sliders show that.
  ShowSelectedPartValues();
}

void CBodyMixDialog::OnSelectNext() {
  mix_->SelectNextPart();
  ShowSelectedPartValues();
}

// Asks for the file first and reads the height field only then. A cancelled dialog or a refused
// height returns false without saving, and OnClose takes that as a reason not to close.
bool CBodyMixDialog::OnSave() {
  platform::FileDialogRequest request;
  request.save = true;
  request.title = LoadAppString(kStrMixSaveTitle);
  request.filters = platform::ParseFileFilter(LoadAppString(kStrMixFileFilter));
  request.defaultName = LoadAppString(kStrMixDefaultName);
  request.defaultExtension = LoadAppString(kStrPersonExtension);
  request.promptOverwrite = true;
  std::string path;
  if (!platform::RunFileDialog(request, path)) return false;
  // A height the range check refused is not saved with.
  if (!UpdateData(true)) return false;
  mix_->targetHeight = heightCm_;
  int result = 0;
  {
    WaitCursor wait;
    result = mix_->SaveComposedFigure(path);
  }
  if (result < 0) {
    // A full disk names the folder that has no room, as every export does.
    page::ReportFileErrorCode(result, result == page::kResultDiskFull ? platform::FolderOf(path) : path);
    return false;
  }
  return true;
}

// Once closing_ is set, later calls return at once and closeEvent accepts the close. Answering No
// closes without saving.
void CBodyMixDialog::OnClose() {
  if (closing_) return;
  if (mix_ && !mix_->IsSaved()) {
    const int answer = platform::ShowMessage(LoadAppString(kStrMixNotSaved), "Pennet",
                                             platform::kMbYesNoCancel | platform::kMbIconQuestion);
    if (answer == platform::kIdCancel) return;
    // The person the user asked to keep is not lost to a cancelled or
    // failed save.
    if (answer == platform::kIdYes && !OnSave()) return;
  }
  closing_ = true;
  done(QDialog::Rejected);
}

// A close from the window frame is turned into OnClose, so it asks about an unsaved person just as
// the 終了 button does. A close is accepted only after OnClose has set closing_.
void CBodyMixDialog::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  event->ignore();
  OnClose();
}

}  // namespace app
