/*
 * Keeps the single pointer that Get returns. Each constructor records the newest instance, and
 * Forget clears it only while it still points at this one.
 */
#include "app/window/AppLink.h"

#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "platform/process/Hooks.h"
#include "platform/text/Cp932.h"

namespace app {
namespace {

AppLink* gLink = nullptr;

}  // namespace

AppLink::AppLink(QObject* parent) : QObject(parent) { gLink = this; }

AppLink::~AppLink() { Forget(); }

void AppLink::Forget() {
  if (gLink == this) gLink = nullptr;
}

AppLink* AppLink::Get() { return gLink; }

void AppLink::ReportMissingFile(const std::string& path) {
  // The message is the display form of the path followed by the cannot-open error text.
  platform::ShowMessage(platform::NameToDisplay(path) + " " +
                        page::PnLoadString(page::ErrorStringId(page::kResultCannotOpen)));
}

}  // namespace app
