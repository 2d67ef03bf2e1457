/*
 * Shows the angle-pad hint only on the first release ever: the installed hook reads a preference
 * flag, sets it, then opens the hint dialog modally.
 */
#include "app/dialogs/CAngWarnDialog.h"

#include "app/controls/CLAngButton.h"
#include "page/model/PnGlobal.h"

namespace app {

CAngWarnDialog::CAngWarnDialog(QWidget* parent)
    : CHintDialog(parent, {.caption = QStringLiteral("向き変更のヒント"), .pictureId = 371, .pictureSize = {327, 386}}) {}

void InstallAngleHintHook() {
  CLAngButton::SetReleaseHintHook([] {
    page::AppPrefs& prefs = *page::PnGlobal::Get().prefs;
    if (prefs.m3DAngWarn != 0) return;
    prefs.m3DAngWarn = 1;
    CAngWarnDialog dialog;
    dialog.DoModal();
  });
}

}  // namespace app
