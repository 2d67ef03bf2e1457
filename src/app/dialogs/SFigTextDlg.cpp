/*
 * Edits a text shape's settings in a modal dialog built in code. The constructor builds the
 * controls, loads the shape's current settings into them and then disables Apply. Every control's
 * change signal runs onChanged, which enables Apply only once the dialog is visible, so the
 * loading itself never counts as a change. OK and Apply both go through Store, which reads the
 * controls into a settings record, has the page validate it and only then applies it to the shape.
 * The position at closing is kept in a file-wide variable for the rest of the run.
 */
#include "app/dialogs/SFigTextDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <optional>

#include "app/controls/CImageButton.h"
#include "page/base/StringTable.h"
#include "platform/drawing/Fonts.h"
#include "platform/process/Hooks.h"

namespace app {
namespace {

// Where the dialog was last closed in this run of the program.
std::optional<QPoint> lastPosition;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// QSpinBox clamps what is typed to this range, so the size never reaches the validator below 1 or
// above 999.
QSpinBox* SpinBox(int least, int largest, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(least, largest);
  return box;
}

}  // namespace

SFigTextDlg::SFigTextDlg(page::SFigText& shape, std::function<void()> redraw, QWidget* parent)
    : QDialog(parent), shape_(shape), redraw_(std::move(redraw)) {
  setWindowTitle(QStringLiteral("テキストの設定"));
  // New lines get the line end the text already uses; text files from the
  // other system end theirs in "\r\n".
  const std::string& text = shape_.GetText();
  // Text with no newline at all counts as "\r\n" text. "a\nb" gives false and "a\r\nb" gives true.
  // Mixed text containing any "\r\n" counts as "\r\n", so its lone "\n" endings also become "\r\n"
  // on store.
  crlf_ = text.find('\n') == std::string::npos || text.find("\r\n") != std::string::npos;
  BuildControls();
  // The first face is chosen before the shape's values come in.
  face_->setCurrentIndex(0);
  // LoadControls moves the face only when the shape's face is found in the list, so otherwise the
  // index 0 set above stays.
  LoadControls(shape_.GetSettings());
  // Loading fired change signals while the dialog was hidden, and onChanged ignored them, so Apply
  // starts disabled.
  apply_->setEnabled(false);
  // The position is restored only if a dialog of this kind was closed earlier in this run.
  if (lastPosition) move(*lastPosition);
  text_->setFocus();
}

SFigTextDlg::~SFigTextDlg() = default;

void SFigTextDlg::BuildControls() {
  text_ = new QPlainTextEdit(this);
  face_ = new QComboBox(this);
  face_->setView(new QListView(face_));
  face_->view()->setMaximumHeight(200);
  const std::string defaultFace = page::PnLoadString(page::kStrDefaultTextFace);
  // Whether the shape's face appears in the list is up to MakeTextFaceLists, and LoadControls
  // copes when it is absent.
  const page::STextFaceLists lists =
      page::MakeTextFaceLists(platform::EnumFontFamilies(), defaultFace, shape_.GetSettings().face);
  for (const std::string& face : lists.faces) face_->addItem(Q(face));
  size_ = SpinBox(1, 999, this);
  letterSpacing_ = SpinBox(0, 999, this);
  lineSpacing_ = SpinBox(0, 999, this);

  auto* styleRow = new QHBoxLayout;
  // The style pictures follow one another from kStrTextDlgBoldPicture in the order bold, italic,
  // underline, strike-out, which matches the indices 0 to 3 that LoadControls and ReadControls
  // use.
  for (int i = 0; i < 4; ++i) {
    auto* button = new CImageButton(this);
    button->SetCheckBoxStyle(true);
    button->setFixedSize(28, 28);
    button->SetButtonPicture(page::kStrTextDlgBoldPicture + i);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
      // The handler flips the button's check itself on each click.
      button->SetCheck(!button->GetCheck());
      onChanged();
    });
    styles_[static_cast<std::size_t>(i)] = button;
    styleRow->addWidget(button);
  }
  styleRow->addSpacing(12);
  for (int i = 0; i < 3; ++i) {
    auto* button = new CImageButton(this);
    button->SetCheckBoxStyle(true);
    button->setFixedSize(28, 28);
    button->SetButtonPicture(page::kStrTextDlgBoldPicture + 4 + i);
    // An alignment click checks its own button and unchecks the other two, so clicking the checked
    // one leaves it checked. The three buttons act as one choice.
    connect(button, &QAbstractButton::clicked, this, [this, i] {
      SetAlignment(i);
      onChanged();
    });
    aligns_[static_cast<std::size_t>(i)] = button;
    styleRow->addWidget(button);
  }
  styleRow->addStretch();

  horizontal_ = new QRadioButton(QStringLiteral("横書き(&G)"), this);
  vertical_ = new QRadioButton(QStringLiteral("縦書き(&D)"), this);
  // A QButtonGroup is exclusive by default, so checking one direction unchecks the other.
  auto* direction = new QButtonGroup(this);
  direction->addButton(horizontal_);
  direction->addButton(vertical_);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("フォント"), this), 0, 0);
  grid->addWidget(face_, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("サイズ"), this), 1, 0);
  grid->addWidget(size_, 1, 1);
  grid->addWidget(horizontal_, 1, 2);
  grid->addWidget(vertical_, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("字間"), this), 2, 0);
  grid->addWidget(letterSpacing_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("行間"), this), 2, 2);
  grid->addWidget(lineSpacing_, 2, 3);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  apply_ = buttons->addButton(QStringLiteral("適用(&A)"), QDialogButtonBox::ApplyRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &SFigTextDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SFigTextDlg::reject);
  connect(apply_, &QPushButton::clicked, this, &SFigTextDlg::onApply);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addLayout(grid);
  layout->addLayout(styleRow);
  layout->addWidget(buttons);
  resize(460, 360);

  connect(text_, &QPlainTextEdit::textChanged, this, &SFigTextDlg::onChanged);
  connect(face_, &QComboBox::currentIndexChanged, this, &SFigTextDlg::onChanged);
  for (QSpinBox* box : {size_, letterSpacing_, lineSpacing_})
    connect(box, &QSpinBox::valueChanged, this, &SFigTextDlg::onChanged);
  // Only horizontal_ is connected, because in the exclusive group any switch of direction toggles
  // horizontal_ as well.
  connect(horizontal_, &QRadioButton::toggled, this, &SFigTextDlg::onChanged);
}

void SFigTextDlg::SetAlignment(int alignment) {
  // An alignment outside 0 to 2 leaves all three unchecked, and ReadControls then reads 0.
  for (int i = 0; i < 3; ++i) aligns_[static_cast<std::size_t>(i)]->SetCheck(i == alignment);
}

void SFigTextDlg::LoadControls(const page::STextSettings& s) {
  // The edit works with "\n" line endings, and ReadControls puts "\r\n" back when crlf_ is set.
  text_->setPlainText(Q(s.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  if (const int at = face_->findText(Q(s.face)); at >= 0) face_->setCurrentIndex(at);
  size_->setValue(s.size);
  letterSpacing_->setValue(s.letterSpacing);
  lineSpacing_->setValue(s.lineSpacing);
  const bool styles[4] = {s.bold, s.italic, s.underline, s.strikeOut};
  for (int i = 0; i < 4; ++i) styles_[static_cast<std::size_t>(i)]->SetCheck(styles[i]);
  SetAlignment(s.alignment);
  (s.vertical ? vertical_ : horizontal_)->setChecked(true);
}

page::STextSettings SFigTextDlg::ReadControls() const {
  page::STextSettings s;
  QString text = text_->toPlainText();
  if (crlf_) text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  s.text = text.toStdString();
  s.face = face_->currentText().toStdString();
  s.size = size_->value();
  s.letterSpacing = letterSpacing_->value();
  s.lineSpacing = lineSpacing_->value();
  s.bold = styles_[0]->GetCheck() != 0;
  s.italic = styles_[1]->GetCheck() != 0;
  s.underline = styles_[2]->GetCheck() != 0;
  s.strikeOut = styles_[3]->GetCheck() != 0;
  s.alignment = 0;
  // If more than one were checked, the last one would win. None checked gives 0.
  for (int i = 0; i < 3; ++i)
    if (aligns_[static_cast<std::size_t>(i)]->GetCheck()) s.alignment = i;
  s.vertical = vertical_->isChecked();
  return s;
}

bool SFigTextDlg::Store() {
  const page::STextSettings s = ReadControls();
  // ValidateTextSettings answers an empty string when the settings pass, or else the message shown
  // in the warning box.
  if (const std::string message = page::ValidateTextSettings(s); !message.empty()) {
    platform::ShowMessage(message, "Pennet", platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  shape_.ApplySettings(s);
  return true;
}

void SFigTextDlg::accept() {
  // On failure the dialog stays open with the user's entries untouched.
  if (Store()) QDialog::accept();
}

void SFigTextDlg::onApply() {
  if (!Store()) return;
  // Apply stays enabled when Store fails, so the user can fix the entry and press it again.
  if (redraw_) redraw_();
  apply_->setEnabled(false);
}

void SFigTextDlg::onChanged() {
  if (isVisible()) apply_->setEnabled(true);
}

void SFigTextDlg::done(int result) {
  // OK and Cancel both end here, so every close records the position.
  lastPosition = pos();
  QDialog::done(result);
}

int SFigTextDlg::EditShape(page::SFigText& shape, QWidget* parent, std::function<void()> redraw) {
  // The dialog lives only for this call, and the answer is exec's result code.
  SFigTextDlg dialog(shape, std::move(redraw), parent);
  return dialog.exec();
}

}  // namespace app
