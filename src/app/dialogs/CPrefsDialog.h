#pragma once
// "オプション": the preferences the user may change.
// The caller sets the public fields, runs the dialog (DoModal:
// QDialog::Accepted or QDialog::Rejected) and reads the fields back after
// OK. Every field is checked against its range on OK; a failure keeps the
// dialog open with the failing control focused. Nothing is kept from one
// run to the next.
#include "app/dialogs/DataExchange.h"

namespace page {
class AppPrefs;
}

namespace app {

class CPrefsDialog : public CDataDialog {
  Q_OBJECT
 public:
  explicit CPrefsDialog(QWidget* parent = nullptr);
  ~CPrefsDialog() override;

  // From and back to the preferences record (store also marks the web use
  // as chosen).
  void Load(const page::AppPrefs& prefs);
  void Store(page::AppPrefs& prefs) const;

  int renderer = 0;
  bool compress = false;
  int undoDepth = 0;  // 1 to 20
  int listGapH = 0, listGapV = 0;  // 1 to 100
  bool webUse = false;

 protected:
  void DoDataExchange(DataExchange& dx) override;

 private:
  void onReset();
};

}  // namespace app
