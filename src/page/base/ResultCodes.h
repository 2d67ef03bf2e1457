#pragma once
// Result codes of the page editor, the shell, the package and image
// services and the 3D facade: 0 or positive is success, negative a failure.
// Codes travel up unchanged to the user-interface code that started the
// work, which shows each failure once (ReportErrorCode).
#include <string>

namespace page {

enum ResultCode : int {
  kResultOk = 0,
  kResultNoMemory = -1,           // memory or image creation, engine failure
  kResultPartOfGroup = -2,        // only part of a group is selected
  kResultAcrossContainers = -3,   // selection spans groups or panel frames
  kResultFrameGrouped = -4,       // a panel frame is inside a group
  kResultNeedFrameAndShape = -5,  // putting shapes into a frame needs both
  kResultCannotApply = -6,        // a library file does not fit the shape
  kResultDropOffFigure = -7,      // a pose or tool released off any person
  kResultDiskFull = -8,
  kResultCannotOpen = -9,
  kResultCannotDelete = -10,
  kResultCompressWrite = -11,
  kResultFileIo = -12,
  kResultNoFolder = -13,
  kResultDamaged = -14,
  kResultDamagedImage = -15,
  kResultDamagedData = -16,
  kResultCutNeedsSelection = -17,
  kResultNot3DShape = -18,
  kResultOffShape = -19,
  kResultPatternPart = -20,
  kResultClipboard = -21,
  kResultNoAnimation = -22,
  kResultNoDirectX = -24,
  kResultPersonFile = -30,
  kResultUnsupportedType = -36,
  kResultNothingSelected = -37,
  kResultCancelled = -38,
  kResultNoConnection = -39,
  kResultServerError = -40,
  kResultServerUnreachable = -41,
  kResultNestedTooDeep = -42,  // groups or panel frames would nest deeper than a page opens
  kResultPastFarthestPlace = -43,  // a place or size would pass what a page holds
  kResultRefusedLink = -44,    // a file's name is a link of another user's or in a folder others may write
  kResultChangedOnDisk = -45,  // another program changed the file since it was opened or saved
  kResultDownloadTooSlow = -46,    // a server slower than the slowest rate accepted
  kResultDownloadTooLarge = -47,   // a web material larger than its kind may be
  kResultConnectionLost = -48,     // a download broke off: cut short, reset or silent
  kResultUnwrittenType = -49,      // a picture file type this program does not write
  kResultNameNotTaken = -50,       // saved whole, then another program put another file at its name
  // A picture past a bound the reader reads to (it may be whole, not
  // damaged): each bound its own code, whose message names it.
  kResultPicturePastScans = -51,   // a JPEG of more scans than it reads
  kResultPicturePastPasses = -52,  // a JPEG whose scans pass over its blocks too often
  kResultPicturePastCanvas = -53,  // too wide a canvas left unpainted (a GIF's screen, a BMP's runs)
  kResultPicturePastParts = -54,   // more parts or blocks than it reads
  // A picture kept in the file the page was opened from (it did not fit in
  // memory) cannot be copied into the save: another program changed that file.
  kResultKeptPictureChanged = -55,
  kResultDownloadDone = 1000,  // the download service's done state
};

// The string-table id whose text explains the code; 0 for the one code with
// a fixed text (-24). Codes without an entry of their own share the generic
// message (189).
int ErrorStringId(int code);

// The message shown for a code: its text, one space, the code in decimal.
std::string ErrorMessageOfCode(int code);

// Shows the code's message in a message box with an OK button and no icon
// and returns when the user closes it. Changes no state: callers roll back
// and redraw themselves. A cancel is the user's own choice: it shows
// nothing.
void ReportErrorCode(int code);

// The message of a failure that concerns one file or folder: its path on a
// line of its own, then the code's message.
std::string FileErrorMessage(int code, const std::string& path);
// Shows it as ReportErrorCode shows a code's message (a cancel shows
// nothing); without a path the code's message alone.
void ReportFileErrorCode(int code, const std::string& path);

}  // namespace page
