/*
 * DataExchange carries one direction — to the controls, from the controls, or a quiet read —
 * through a dialog's DoDataExchange, with one helper per kind of control. Fail records the first
 * failing control. Once Skipped() holds, the helpers do nothing, and a quiet read records the
 * failure without a message or focus change. CDataDialog drives it: UpdateData runs an exchange
 * and then AfterExchange, StartDialog runs once via DoModal or the first show, and accept reads
 * the controls before OnOK. CSpinEdit is a spin box that takes any int while its arrows stay
 * within a separate step range.
 */
#include "app/dialogs/DataExchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/base/AppStrings.h"
#include "app/controls/CColButton.h"
#include "page/base/StringTable.h"
#include "platform/process/Hooks.h"

namespace app {
namespace {

// The number a user typed: blanks around it allowed, nothing else.
bool ParseDouble(const QString& text, double& value) {
  bool ok = false;
  const double parsed = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace

// Each value replaces the next occurrence of the marker, in order; "a %d b %d" with {1, 20} gives
// "a 1 b 20". The search resumes after the inserted text, so a marker inside a value is left
// alone. Extra values are ignored, and extra markers stay in the text.
std::string FillInString(int id, const char* marker, std::initializer_list<QString> values) {
  QString text = QString::fromStdString(LoadAppString(id));
  const QString mark = QString::fromLatin1(marker);
  qsizetype from = 0;
  for (const QString& value : values) {
    const qsizetype at = text.indexOf(mark, from);
    if (at < 0) break;
    text.replace(at, mark.size(), value);
    from = at + value.size();
  }
  return text.toStdString();
}

// Up to 15 significant digits: 0.05 shows as "0.05" and 20 as "20".
QString FormatExchangeDouble(double value) { return QString::number(value, 'g', 15); }

std::string IntRangeMessage(int minimum, int maximum) {
  return FillInString(page::kStrEnterIntegerRange, "%d", {QString::number(minimum), QString::number(maximum)});
}
std::string DoubleRangeMessage(double minimum, double maximum) {
  return FillInString(kStrEnterNumberRange, "%s", {FormatExchangeDouble(minimum), FormatExchangeDouble(maximum)});
}
std::string NotIntegerMessage() { return LoadAppString(kStrEnterInteger); }
std::string NotNumberMessage() { return LoadAppString(kStrEnterNumber); }

// ---- DataExchange -----------------------------------------------------------

void DataExchange::Fail(QWidget* control, const std::string& message) {
  // Only the first failure is kept; later ones neither replace it nor show a message.
  if (Skipped()) return;
  failed_ = control;
  if (direction_ == Direction::kQuietRead) return;
  platform::ShowMessage(message, "Pennet", platform::kMbOk | platform::kMbIconWarning);
  if (control == nullptr) return;
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  if (auto* box = qobject_cast<QAbstractSpinBox*>(control)) box->selectAll();
}

bool DataExchange::ReadInt(QWidget* control, const QString& text, int& value) {
  bool ok = false;
  // Parsing in 64 bits and then range-checking makes "3000000000" fail as not an integer instead
  // of wrapping around.
  const qlonglong parsed = text.trimmed().toLongLong(&ok);
  if (!ok || parsed < INT_MIN || parsed > INT_MAX) {
    Fail(control, NotIntegerMessage());
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

void DataExchange::Int(QLineEdit* edit, int& field) {
  if (Skipped()) return;
  if (ToControls()) {
    edit->setText(QString::number(field));
    return;
  }
  int value = 0;
  if (ReadInt(edit, edit->text(), value)) field = value;
}

// A value outside its range is not taken: the field keeps what it had.
void DataExchange::Int(QLineEdit* edit, int& field, int minimum, int maximum) {
  // Starting from the field means a failed parse leaves the old value in place. When writing to
  // the controls, IntRange does nothing and the field gets its own value back.
  int value = field;
  Int(edit, value);
  IntRange(edit, value, minimum, maximum);
  if (!Skipped()) field = value;
}

void DataExchange::Int(QSpinBox* box, int& field) {
  if (Skipped()) return;
  if (ToControls()) {
    box->setValue(field);
    return;
  }
  int value = 0;
  // cleanText drops any prefix and suffix before parsing.
  if (ReadInt(box, box->cleanText(), value)) field = value;
}

void DataExchange::Int(QSpinBox* box, int& field, int minimum, int maximum) {
  int value = field;
  Int(box, value);
  IntRange(box, value, minimum, maximum);
  if (!Skipped()) field = value;
}

// The range is checked only when reading; writing shows whatever value the field holds.
void DataExchange::IntRange(QWidget* control, int value, int minimum, int maximum) {
  if (Skipped() || ToControls()) return;
  if (value < minimum || value > maximum) Fail(control, IntRangeMessage(minimum, maximum));
}

void DataExchange::Double(QLineEdit* edit, double& field) {
  if (Skipped()) return;
  if (ToControls()) {
    edit->setText(FormatExchangeDouble(field));
    return;
  }
  double value = 0.0;
  if (!ParseDouble(edit->text(), value)) {
    Fail(edit, NotNumberMessage());
    return;
  }
  field = value;
}

void DataExchange::Double(QLineEdit* edit, double& field, double minimum, double maximum) {
  double value = field;
  Double(edit, value);
  if (Skipped()) return;
  // The check runs only when reading. Writing to the controls still reaches the assignment below,
  // with the value unchanged.
  if (FromControls() && (value < minimum || value > maximum)) {
    Fail(edit, DoubleRangeMessage(minimum, maximum));
    return;
  }
  field = value;
}

void DataExchange::Text(QLineEdit* edit, std::string& field) {
  if (Skipped()) return;
  if (ToControls())
    edit->setText(QString::fromStdString(field));
  else
    field = edit->text().toStdString();
}

void DataExchange::Check(QAbstractButton* button, int& field) {
  if (Skipped()) return;
  if (ToControls())
    button->setChecked(field != 0);
  else
    field = button->isChecked() ? 1 : 0;
}

void DataExchange::Check(QAbstractButton* button, bool& field) {
  // On a skip, value stays as it was, so the bool is unchanged too.
  int value = field ? 1 : 0;
  Check(button, value);
  field = value != 0;
}

void DataExchange::Radio(const QList<QAbstractButton*>& buttons, int& field) {
  if (Skipped() || buttons.isEmpty()) return;
  if (FromControls()) {
    // If several buttons are checked the last one wins; if none is, the field is left as it was.
    for (qsizetype i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) field = static_cast<int>(i);
    return;
  }
  // An exclusive set never lets its checked button go: lift that while a
  // value outside the buttons clears them all.
  QButtonGroup* group = buttons.front()->group();
  const bool exclusive = group != nullptr && group->exclusive();
  if (exclusive) group->setExclusive(false);
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    // An auto-exclusive button cannot be unchecked by setChecked(false), so the flag is lifted per
    // button and restored. With field -1, all buttons end up unchecked.
    const bool autoExclusive = buttons[i]->autoExclusive();
    buttons[i]->setAutoExclusive(false);
    buttons[i]->setChecked(i == field);
    buttons[i]->setAutoExclusive(autoExclusive);
  }
  if (exclusive) group->setExclusive(true);
}

void DataExchange::Combo(QComboBox* box, int& field) {
  if (Skipped()) return;
  if (ToControls()) {
    // An index outside the list, -1 included, clears the selection.
    box->setCurrentIndex(field >= 0 && field < box->count() ? field : -1);
    return;
  }
  // With no selection the field keeps its value.
  if (box->currentIndex() >= 0) field = box->currentIndex();
}

void DataExchange::Color(CColButton* button, platform::COLORREF& field) {
  if (Skipped()) return;
  if (ToControls())
    button->SetColor(field);
  else
    field = button->Color();
}

// ---- CDataDialog --------------------------------------------------------------

CDataDialog::CDataDialog(QWidget* parent) : QDialog(parent) {}

bool CDataDialog::UpdateData(bool save) {
  DataExchange dx(save ? DataExchange::Direction::kFromControls : DataExchange::Direction::kToControls);
  // exchanging_ is true only while values are written to the controls, so text-change handlers can
  // ignore those writes. It is saved and restored so a nested call keeps the outer state.
  const bool wasExchanging = exchanging_;
  exchanging_ = !save;
  DoDataExchange(dx);
  exchanging_ = wasExchanging;
  // AfterExchange runs even after a failed read, so enabling still follows the controls.
  AfterExchange();
  return !dx.Failed();
}

bool CDataDialog::ReadQuietly() {
  // A quiet read neither sets exchanging_ nor calls AfterExchange.
  DataExchange dx(DataExchange::Direction::kQuietRead);
  DoDataExchange(dx);
  return !dx.Failed();
}

// Ids are object names written as decimal numbers.
QWidget* CDataDialog::GetDlgItem(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CDataDialog::StartDialog() {
  started_ = true;
  // OnInitDialog runs before the fields are first written into the controls.
  OnInitDialog();
  UpdateData(false);
}

int CDataDialog::DoModal() {
  StartDialog();
  return exec();
}

void CDataDialog::showEvent(QShowEvent* event) {
  // exec shows the dialog and so comes here; started_ stops a second start after DoModal.
  if (!started_) StartDialog();
  QDialog::showEvent(event);
}

void CDataDialog::accept() {
  // OnOK is asked only after every field read cleanly; either failure keeps the dialog open.
  if (UpdateData(true) && OnOK()) QDialog::accept();
}

// ---- CSpinEdit ------------------------------------------------------------------

CSpinEdit::CSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // The full int range lets any typed value reach the exchange's check instead of being clamped by
  // QSpinBox.
  setRange(INT_MIN, INT_MAX);
  // With keyboard tracking on, the value follows every keystroke rather than only Enter or leaving
  // the box.
  setKeyboardTracking(true);
}

void CSpinEdit::SetStepRange(int minimum, int maximum) {
  stepMin_ = minimum;
  stepMax_ = maximum;
}

void CSpinEdit::SetEditText(const QString& text) { lineEdit()->setText(text); }

// The arrows bring a value from outside the range back to its nearer end.
void CSpinEdit::stepBy(int steps) {
  // The sum is formed in 64 bits so that stepping at INT_MAX cannot overflow. Example: value 150
  // in a step range of -100 to 100, one step up gives 151, clamped to 100.
  const long long next = static_cast<long long>(value()) + steps;
  setValue(static_cast<int>(std::clamp<long long>(next, stepMin_, stepMax_)));
  selectAll();
}

QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
  StepEnabled enabled = StepNone;
  if (isReadOnly()) return enabled;
  // At 100 with a maximum of 100 the up arrow is off; at 150 only down is enabled. A read-only box
  // enables neither arrow.
  if (value() < stepMax_) enabled |= StepUpEnabled;
  if (value() > stepMin_) enabled |= StepDownEnabled;
  return enabled;
}

}  // namespace app
