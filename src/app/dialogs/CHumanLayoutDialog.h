#pragma once
// "人物の配置": the question before a person is placed on its own, with
// Cancel, which stops the drop.
#include "app/dialogs/CHintDialog.h"

namespace app {

class CHumanLayoutDialog : public CHintDialog {
  Q_OBJECT
 public:
  explicit CHumanLayoutDialog(QWidget* parent = nullptr);
};

// Lets a person dropped beside every person ask first through
// CHumanLayoutDialog; placing goes on only when it is answered OK. The
// program calls it once at start-up.
void InstallHumanLayoutHook();

}  // namespace app
