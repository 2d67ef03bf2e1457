#pragma once
// "吹き出し画像合成の説明": how a balloon picture is composed of the
// selected shapes.
#include "app/dialogs/CHintDialog.h"

namespace app {

class CConvFukidashiDialog : public CHintDialog {
  Q_OBJECT
 public:
  explicit CConvFukidashiDialog(QWidget* parent = nullptr);
};

}  // namespace app
