#pragma once
// "画像図形に変換": the resolution the selection is converted to pictures at.
// The caller sets the public fields, runs the dialog (DoModal:
// QDialog::Accepted or QDialog::Rejected) and reads the fields back after
// OK. Every field is checked against its range on OK; a failure keeps the
// dialog open with the failing control focused. Nothing is kept from one
// run to the next.
#include <string>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogControls.h"

namespace app {

class CConvToPicDialog : public CDataDialog {
  Q_OBJECT
 public:
  explicit CConvToPicDialog(QWidget* parent = nullptr);
  ~CConvToPicDialog() override;

  int dpi = 0;        // 30 to 600
  int preset = 0;     // 0 low (72), 1 middle (144), 2 high (300), 3 own value
  std::string title;  // the caption; empty keeps the dialog's own

 protected:
  void OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
  void AfterExchange() override;

 private:
  dialogs::ResolutionControls resolution_;
};

}  // namespace app
