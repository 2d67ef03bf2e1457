#include "app/window/CPageViewBase.h"

#include "app/base/AppStrings.h"
#include "app/launch/CLauncherLink.h"
#include "app/window/AppLink.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "platform/process/Hooks.h"

namespace app {
namespace {

int gViewCount = 0;

}  // namespace

CPageViewBase::CPageViewBase(CPennetDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), viewNumber_(++gViewCount) {
  connect(&doc_, &CPennetDoc::sigPageChanged, this, &CPageViewBase::onPageChanged);
  // Every action of a view ends by telling that the command states may
  // differ: the modified mark is one of them.
  connect(this, &CPageViewBase::sigCommandStateChanged, &doc_, &CPennetDoc::RefreshModified);
}

CPageViewBase::~CPageViewBase() = default;

// The first view after a launch hand-off belongs to the launcher: the page
// takes the launcher's title and the launcher learns the page's number.
void CPageViewBase::OnInitialUpdate() {
  std::optional<LaunchBlock> launch = TakePendingLaunch();
  if (!launch || launch->channel.empty()) return;
  launch_ = std::move(*launch);
  launcher_ = new CLauncherLink(QString::fromStdString(launch_.channel), this);
  connect(launcher_, &CLauncherLink::sigCloseRequested, this, &CPageViewBase::onLauncherClose);
  doc_.SetTitle(QString::fromStdString(launch_.launchTitle));
  launcher_->Post(CLauncherLink::kPageOpened, viewNumber_);
}

void CPageViewBase::OnUpdate(int) { update(); }

void CPageViewBase::OnActivateView(bool) {}

void CPageViewBase::onPageChanged(int hint) { OnUpdate(hint); }

bool CPageViewBase::AskApplyAndClose(bool closeMainFrame) {
  if (AppLink* app = AppLink::Get()) app->FinishInputOf(doc_);
  const std::string question = LoadAppString(kStrLaunchQuestionStart) + launch_.launcherName +
                               LoadAppString(doc_.IsModified() ? kStrLaunchQuestionEndModified
                                                                    : kStrLaunchQuestionEnd);
  switch (platform::ShowMessage(question, "Pennet", platform::kMbYesNoCancel | platform::kMbIconQuestion)) {
    case platform::kIdYes:
      if (ExportForLauncher() < 0) return false;
      CloseForLauncher(false, closeMainFrame);
      return true;
    case platform::kIdNo:
      CloseForLauncher(true, closeMainFrame);
      return true;
    default: return false;
  }
}

void CPageViewBase::CloseForLauncher(bool discarded, bool closeMainFrame) {
  if (launcher_ != nullptr)
    launcher_->Post(discarded ? CLauncherLink::kPageDiscarded : CLauncherLink::kPageApplied, 0);
  doc_.SetModifiedFlag(false);
  AppLink* app = AppLink::Get();
  if (app == nullptr) return;
  CSMainFrame* frame = app->GetMainFrame();
  app->CloseDocument(doc_);
  if (closeMainFrame && frame != nullptr) frame->SaveStateAndClose();
}

// The launcher's request closes an unchanged page at once; the launcher
// hears that nothing was applied, as no image was written. A changed page
// asks first, as closing it does, and stays open when the user cancels.
void CPageViewBase::onLauncherClose() {
  if (AppLink* app = AppLink::Get()) app->FinishInputOf(doc_);
  if (!doc_.IsModified()) {
    CloseForLauncher(true, true);
    return;
  }
  AskApplyAndClose(true);
}

}  // namespace app
