/*
 * Registers the confirmation asked before a person is placed alone, and shows that question with
 * OK and Cancel.
 */
#include "app/dialogs/CHumanLayoutDialog.h"

#include <QApplication>

#include "page/tracks/STrackLibDrop.h"

namespace app {

CHumanLayoutDialog::CHumanLayoutDialog(QWidget* parent)
    : CHintDialog(parent,
                  {.caption = QStringLiteral("人物の配置"),
                   .pictureId = 379,
                   .pictureSize = {500, 330},
                   .textAbove = QStringLiteral("人物を配置しようとしています。よろしいですか？\n"
                                               "人物を単体で配置するとその後の操作が難しくなります。最初に「素材」の「シーン」を"
                                               "配置してから人物を入れ替えることをお勧めします。"),
                   .withCancel = true}) {}

void InstallHumanLayoutHook() {
  page::SetHumanLayoutHook([] {
    // Parented to the active window, or top-level when none is active.
    CHumanLayoutDialog dialog(QApplication::activeWindow());
    // Only OK lets the drop continue; Cancel, Escape or closing the window answer false.
    return dialog.DoModal() == QDialog::Accepted;
  });
}

}  // namespace app
