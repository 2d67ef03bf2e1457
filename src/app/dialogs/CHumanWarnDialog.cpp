/*
 * Shows the replacement hint as a picture with a single OK and no text.
 */
#include "app/dialogs/CHumanWarnDialog.h"

namespace app {

CHumanWarnDialog::CHumanWarnDialog(QWidget* parent)
    : CHintDialog(parent, {.caption = QStringLiteral("人物・道具・表情 入れ替えのヒント"),
                           .pictureId = 370,
                           .pictureSize = {400, 347}}) {}

}  // namespace app
