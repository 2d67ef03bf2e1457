/*
 * Edits the grid spacing, snap divisions and line colour through CDataDialog's exchange. The reset
 * button writes the SGridInfo defaults into the fields, then back into the controls.
 */
#include "app/dialogs/CGridDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/controls/CColButton.h"
#include "app/dialogs/DialogControls.h"
#include "page/stored/SGridInfo.h"

namespace app {

using namespace dialogs;

CGridDialog::CGridDialog(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("グリッドの設定"));
  lineColorButton_ = MakeColorButton(this, 1068);
  QPushButton* reset = MakeButton(this, 1069, QStringLiteral("最初の設定に戻す"));
  connect(reset, &QPushButton::clicked, this, &CGridDialog::onReset);

  QVBoxLayout* content = new QVBoxLayout;
  content->addLayout(Row({Text(this, QStringLiteral("間隔")), MakeEdit(this, 1065, 4), Text(this, QStringLiteral("ピクセル"))}));
  content->addLayout(
      Row({Text(this, QStringLiteral("間隔の")), MakeEdit(this, 1067, 3), Text(this, QStringLiteral("分の１にスナップ"))}));
  content->addLayout(Row({Text(this, QStringLiteral("グリッド線の色")), lineColorButton_}));
  content->addLayout(Row({reset}));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeGroup(this, QStringLiteral("グリッド"), content));
  layout->addLayout(OkCancelRow(this));
}

CGridDialog::~CGridDialog() = default;

void CGridDialog::DoDataExchange(DataExchange& dx) {
  // Spacing must lie in 1 to 500 and divisions in 1 to 20. Edits 1065 and 1067 are found by the
  // ids given in the constructor.
  dx.Int(Item<QLineEdit>(1065), spacing, 1, 500);
  dx.Int(Item<QLineEdit>(1067), divisions, 1, 20);
  dx.Color(lineColorButton_, lineColor);
}

// The fields are overwritten without reading the controls first, so text typed but not yet
// accepted is discarded. UpdateData(false) then copies the fields into the controls.
void CGridDialog::onReset() {
  const page::SGridInfo defaults;
  spacing = defaults.spacing;
  divisions = defaults.divisions;
  lineColor = defaults.lineColor;
  UpdateData(false);
  // Repaints the colour button at once so it shows the restored colour.
  lineColorButton_->repaint();
}

}  // namespace app
