/*
 * Builds the convert-to-picture dialog around the shared resolution group. The preset radios
 * exchange with preset, and the DPI edit exchanges with dpi. The DPI edit is enabled only for the
 * own-value preset.
 */
#include "app/dialogs/CConvToPicDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {

using namespace dialogs;

namespace {

// The caption the caller chose, else the dialog's own.
void TakeTitle(QWidget* dialog, const std::string& title) {
  // An empty title leaves the caption set in the constructor.
  if (!title.empty()) dialog->setWindowTitle(QString::fromStdString(title));
}

}  // namespace

CConvToPicDialog::CConvToPicDialog(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("画像図形に変換"));
  resolution_ = MakeResolutionGroup(this, QStringLiteral("変換解像度"));
  ConnectPresets(this, resolution_, preset, dpi);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(resolution_.group);
  layout->addWidget(Text(this, QStringLiteral("解像度が高いほどきれいになりますが、ファイルは大きくなります。")));
  layout->addWidget(Text(this, QStringLiteral("値を指定するときは 30～600 DPI の範囲で入力してください。")));
  layout->addLayout(OkCancelRow(this));
}

CConvToPicDialog::~CConvToPicDialog() = default;

void CConvToPicDialog::OnInitDialog() { TakeTitle(this, title); }

void CConvToPicDialog::DoDataExchange(DataExchange& dx) {
  dx.Radio(resolution_.presets, preset);
  // A DPI outside 30 to 600, such as 20 or 700, fails the exchange on OK.
  dx.Int(resolution_.dpiEdit, dpi, 30, 600);
}

// Runs after each exchange, so preset 3 enables the DPI edit and any other preset disables it.
void CConvToPicDialog::AfterExchange() { resolution_.dpiEdit->setEnabled(preset == 3); }

}  // namespace app
