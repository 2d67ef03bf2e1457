/*
 * Builds the balloon-composition hint from a picture and the explanation under it.
 */
#include "app/dialogs/CConvFukidashiDialog.h"

namespace app {

// Without withCancel, the hint gets a single default OK button.
CConvFukidashiDialog::CConvFukidashiDialog(QWidget* parent)
    : CHintDialog(parent,
                  {.caption = QStringLiteral("吹き出し画像合成の説明"),
                   .pictureId = 157,
                   .pictureSize = {273, 143},
                   .textBelow = QStringLiteral("図形をいったん画像図形に変換してから合成します。重なりの部分は明るい方のピクセル"
                                               "が残ります。楕円や多角形を組み合わせて吹き出しの形を作りたいときに使います。")}) {}

}  // namespace app
