/*
 * Joins the string table's fatal prefix, the source and the line with spaces, then exits through
 * the platform hook.
 */
#include "page/base/PnFatal.h"

#include <string>

#include "page/base/StringTable.h"
#include "platform/process/Hooks.h"

namespace page {

void PnFatalCheck(const char* source, int line) {
  platform::FatalExit(PnLoadString(kStrFatalPrefix) + " " + source + " " + std::to_string(line));
}

}  // namespace page
