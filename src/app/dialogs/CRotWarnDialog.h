#pragma once
// "図形回転のヒント": how a shape is turned by its handle.
#include "app/dialogs/CHintDialog.h"

namespace app {

class CRotWarnDialog : public CHintDialog {
  Q_OBJECT
 public:
  explicit CRotWarnDialog(QWidget* parent = nullptr);
};

}  // namespace app
