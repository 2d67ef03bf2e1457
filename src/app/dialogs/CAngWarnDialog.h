#pragma once
// "向き変更のヒント": how an angle pad turns a figure, shown after the first
// release of a pad ever.
#include "app/dialogs/CHintDialog.h"

namespace app {

class CAngWarnDialog : public CHintDialog {
  Q_OBJECT
 public:
  explicit CAngWarnDialog(QWidget* parent = nullptr);
};

// Lets the angle pads show the hint on changing a direction after the
// first release ever (the preferences remember it was shown). The program
// calls it once at start-up.
void InstallAngleHintHook();

}  // namespace app
