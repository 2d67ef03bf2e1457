/*
 * Lays out the size, centre and angle controls, each found again by its numeric object name
 * through Item<>, so the ids used in the constructor and in DoDataExchange must match. Clicking
 * "等倍" captures the current sides as baseWidth and baseHeight. While keepRatio is set, typing in
 * one side's edit rewrites the other side from that base ratio. changeGuard_ keeps this rewrite
 * from re-entering the handler.
 */
#include "app/dialogs/CObjMoveDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdint>

#include "app/dialogs/DialogControls.h"

namespace app {

using namespace dialogs;

CObjMoveDialog::CObjMoveDialog(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("図形のサイズと位置の設定"));
  QLineEdit* widthEdit = MakeEdit(this, 1057);
  QLineEdit* heightEdit = MakeEdit(this, 1058);
  QCheckBox* keep = MakeCheckBox(this, 1059, QStringLiteral("等倍"));
  connect(keep, &QCheckBox::clicked, this, &CObjMoveDialog::onKeepRatioClicked);
  // textChanged fires on every keystroke and also when UpdateData(false) sets the text;
  // IsExchanging filters out the latter.
  connect(widthEdit, &QLineEdit::textChanged, this, [this] { onSideEdited(true); });
  connect(heightEdit, &QLineEdit::textChanged, this, [this] { onSideEdited(false); });

  QVBoxLayout* size = new QVBoxLayout;
  size->addLayout(Row({Text(this, QStringLiteral("幅")), widthEdit, Text(this, QStringLiteral("高さ")), heightEdit}));
  size->addWidget(keep);
  QVBoxLayout* centre = new QVBoxLayout;
  centre->addLayout(Row({Text(this, QStringLiteral("Ｘ")), MakeEdit(this, 1060), Text(this, QStringLiteral("Ｙ")),
                         MakeEdit(this, 1061)}));
  QVBoxLayout* angleBox = new QVBoxLayout;
  angleBox->addLayout(Row({MakeEdit(this, 1062, 3), Text(this, QStringLiteral("度"))}));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeGroup(this, QStringLiteral("サイズ"), size));
  layout->addWidget(MakeGroup(this, QStringLiteral("中心位置"), centre));
  layout->addWidget(MakeGroup(this, QStringLiteral("角度"), angleBox));
  layout->addLayout(OkCancelRow(this));
}

CObjMoveDialog::~CObjMoveDialog() = default;

void CObjMoveDialog::DoDataExchange(DataExchange& dx) {
  dx.Int(Item<QLineEdit>(1057), width, 1, 5000);
  dx.Int(Item<QLineEdit>(1058), height, 1, 5000);
  dx.Check(Item<QCheckBox>(1059), keepRatio);
  dx.Int(Item<QLineEdit>(1060), centreX, -5000, 5000);
  dx.Int(Item<QLineEdit>(1061), centreY, -5000, 5000);
  dx.Int(Item<QLineEdit>(1062), angle, 0, 360);
}

void CObjMoveDialog::onKeepRatioClicked() {
  if (!UpdateData(true)) return;
  // The base is taken only when every field reads cleanly, and on unchecking as well as checking.
  baseWidth = width;
  baseHeight = height;
}

// With the ratio kept, the other side follows the one typed, in whole
// pixels of the ratio the sides had when "等倍" was set.
void CObjMoveDialog::onSideEdited(bool widthEdit) {
  // ReadQuietly parses all fields without any message. A half-typed or blank entry simply stops
  // the update.
  if (changeGuard_ || IsExchanging() || !ReadQuietly() || !keepRatio) return;
  if (baseWidth <= 0 || baseHeight <= 0) return;
  const std::int64_t typed = widthEdit ? width : height;
  // Example: with a base of 200 × 100 and a typed width of 33, the height becomes 33 × 100 / 200 =
  // 16, since the division truncates. The products are computed in 64 bits.
  const std::int64_t other = widthEdit ? typed * baseHeight / baseWidth : typed * baseWidth / baseHeight;
  changeGuard_ = true;
  // This setText fires textChanged on the other edit; changeGuard_ makes that call return at once.
  Item<QLineEdit>(widthEdit ? 1058 : 1057)->setText(QString::number(other));
  changeGuard_ = false;
}

}  // namespace app
