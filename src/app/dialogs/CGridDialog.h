#pragma once
// "グリッドの設定": the grid's spacing, divisions and line colour.
// The caller sets the public fields, runs the dialog (DoModal:
// QDialog::Accepted or QDialog::Rejected) and reads the fields back after
// OK. Every field is checked against its range on OK; a failure keeps the
// dialog open with the failing control focused. Nothing is kept from one
// run to the next.
#include "app/dialogs/DataExchange.h"
#include "platform/drawing/WinTypes.h"

namespace app {

class CColButton;

class CGridDialog : public CDataDialog {
  Q_OBJECT
 public:
  explicit CGridDialog(QWidget* parent = nullptr);
  ~CGridDialog() override;

  int spacing = 0;    // 1 to 500 pixels
  int divisions = 0;  // 1 to 20
  platform::COLORREF lineColor = 0;

 protected:
  void DoDataExchange(DataExchange& dx) override;

 private:
  void onReset();

  CColButton* lineColorButton_;
};

}  // namespace app
