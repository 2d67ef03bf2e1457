#pragma once
// "選択図形の拡大縮小": the factor the selection is scaled by.
// The caller sets the public fields, runs the dialog (DoModal:
// QDialog::Accepted or QDialog::Rejected) and reads the fields back after
// OK. Every field is checked against its range on OK; a failure keeps the
// dialog open with the failing control focused. Nothing is kept from one
// run to the next.
#include "app/dialogs/DataExchange.h"

namespace app {

class CSelectionMag : public CDataDialog {
  Q_OBJECT
 public:
  explicit CSelectionMag(QWidget* parent = nullptr);
  ~CSelectionMag() override;

  double factor = 1.0;  // 0.05 to 20

 protected:
  void DoDataExchange(DataExchange& dx) override;
};

}  // namespace app
