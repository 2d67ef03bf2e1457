/*
 * Builds a single edit, id 1110, exchanged as a double with `factor`; OK accepts only a finite
 * number from 0.05 to 20.
 */
#include "app/dialogs/CSelectionMag.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogControls.h"

namespace app {

using namespace dialogs;

CSelectionMag::CSelectionMag(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("選択図形の拡大縮小"));
  QVBoxLayout* content = new QVBoxLayout;
  content->addLayout(Row({MakeEdit(this, 1110), Text(this, QStringLiteral("倍（0.05～20）"))}));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeGroup(this, QStringLiteral("選択図形の拡大率"), content));
  layout->addLayout(OkCancelRow(this));
}

CSelectionMag::~CSelectionMag() = default;

// Doubles are shown with up to 15 significant digits, so 1.0 appears as "1". A rejected entry
// leaves `factor` unchanged.
void CSelectionMag::DoDataExchange(DataExchange& dx) { dx.Double(Item<QLineEdit>(1110), factor, 0.05, 20); }

}  // namespace app
