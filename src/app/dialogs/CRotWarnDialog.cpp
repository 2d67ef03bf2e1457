/*
 * Passes CHintDialog a caption, a picture id and the picture's size.
 */
#include "app/dialogs/CRotWarnDialog.h"

namespace app {

CRotWarnDialog::CRotWarnDialog(QWidget* parent)
    : CHintDialog(parent, {.caption = QStringLiteral("図形回転のヒント"), .pictureId = 158, .pictureSize = {343, 346}}) {}

}  // namespace app
