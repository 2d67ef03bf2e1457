#pragma once
// "図形のサイズと位置の設定": one object's placement in whole numbers.
// The caller sets the public fields, runs the dialog (DoModal:
// QDialog::Accepted or QDialog::Rejected) and reads the fields back after
// OK. Every field is checked against its range on OK; a failure keeps the
// dialog open with the failing control focused. Nothing is kept from one
// run to the next.
#include "app/dialogs/DataExchange.h"

namespace app {

class CObjMoveDialog : public CDataDialog {
  Q_OBJECT
 public:
  explicit CObjMoveDialog(QWidget* parent = nullptr);
  ~CObjMoveDialog() override;

  int width = 0, height = 0;  // 1 to 5000
  bool keepRatio = false;
  int centreX = 0, centreY = 0;  // -5000 to 5000
  int angle = 0;                 // 0 to 360 degrees
  int baseWidth = 0, baseHeight = 0;

 protected:
  void DoDataExchange(DataExchange& dx) override;

 private:
  void onKeepRatioClicked();
  void onSideEdited(bool widthEdit);

  bool changeGuard_ = false;
};

}  // namespace app
