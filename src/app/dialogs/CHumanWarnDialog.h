#pragma once
// "人物・道具・表情 入れ替えのヒント": how a person, a prop or a face is
// replaced by a library item.
#include "app/dialogs/CHintDialog.h"

namespace app {

class CHumanWarnDialog : public CHintDialog {
  Q_OBJECT
 public:
  explicit CHumanWarnDialog(QWidget* parent = nullptr);
};

}  // namespace app
