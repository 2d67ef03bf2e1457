/*
 * Turns a negative result code into the text the user sees. ErrorStringId picks a string-table id,
 * and ErrorMessageOfCode loads that text and appends the code. The two Report functions show the
 * result in an OK message box, optionally under a file path, and drop a cancel before anything is
 * shown.
 */
#include "page/base/ResultCodes.h"

#include "page/base/StringTable.h"
#include "platform/process/Hooks.h"

namespace page {

int ErrorStringId(int code) {
  switch (code) {
    case -1: return 172;
    case -2: return 174;
    case -3: return 175;
    case -4: return 176;
    case -5: return 177;
    case -6: return 181;
    case -7: return 182;
    case -8: return 190;
    case -9: return 191;
    case -10: return 192;
    // Codes that share an id differ only in the appended number, so -11 and -12 show the same text
    // followed by -11 or -12.
    case -11:
    case -12: return 193;
    case -14:
    case -15:
    case -16: return 194;
    case -17: return 210;
    case -18: return 265;
    case -19: return 336;
    case -20: return 337;
    case -21: return 266;
    case -22: return 335;
    // -23 and -25 have no ResultCode enumerator but still map here; codes without a case, such as
    // -13 or -31 to -35, take the default id.
    case -23:
    case -25: return 345;
    case -24: return 0;
    case -26: return 346;
    case -27: return 347;
    case -28: return 348;
    case -29: return 350;
    case -30: return 359;
    case -36: return 381;
    case -37: return 392;
    case -38: return 431;
    case -39: return 432;
    case -40: return 467;
    case -41: return 468;
    case -42: return 20212;
    case -43: return 20213;
    case -44: return 20214;
    case -45: return 20215;
    case -46: return 20830;
    case -47: return 20831;
    case -48: return 20832;
    case -49: return 20833;
    case -50: return 20876;
    case -51: return 20879;
    case -52: return 20880;
    case -53: return 20881;
    case -54: return 20882;
    case -55: return 20883;
    default: return kStrGenericError;
  }
}

std::string ErrorMessageOfCode(int code) {
  const int id = ErrorStringId(code);
  // Id 0 belongs only to -24, whose text is fixed rather than loaded, giving "No DirectX -24".
  const std::string text = id == 0 ? std::string("No DirectX") : PnLoadString(id);
  return text + " " + std::to_string(code);
}

void ReportErrorCode(int code) {
  if (code == kResultCancelled) return;
  platform::ShowMessage(ErrorMessageOfCode(code), "Pennet", platform::kMbOk);
}

std::string FileErrorMessage(int code, const std::string& path) { return path + "\n" + ErrorMessageOfCode(code); }

void ReportFileErrorCode(int code, const std::string& path) {
  // An empty path or a cancel goes through ReportErrorCode, which in turn shows nothing for a
  // cancel.
  if (path.empty() || code == kResultCancelled) return ReportErrorCode(code);
  platform::ShowMessage(FileErrorMessage(code, path), "Pennet", platform::kMbOk);
}

}  // namespace page
