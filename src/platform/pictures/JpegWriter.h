#pragma once
// Writing baseline JPEG files through libjpeg. Every JPEG the program writes
// goes through here, so a failure is always reported the same way: errors
// the library raises are shown in a message box captioned "JPEG Error"
// first, then the write ends and answers false with the library's message;
// the program never ends because of a bad JPEG write. A file the system
// would not take (a full disk) is the caller's to report, by the error
// number answered: its box would only come before the program's own.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/files/TempFiles.h"

namespace platform {

struct JpegSettings {
  int quality = 100;  // 1..100 (values outside are clamped); 95 and up also optimise the Huffman tables
  int dpi = 72;       // written as the density in dots per inch (clamped to 0..65535)
  SaveKind kind = SaveKind::kDocument;  // as SaveFileSafely writes the file
};

// Hands out row y (0 = top) as width × 3 bytes in the order R, G, B. The
// pointer must stay valid until the next call.
using JpegRowSource = std::function<const std::uint8_t*(int y)>;

// Writes a width × height picture to `path`. The target is replaced only
// when the whole file was written (a failed write leaves any previous file
// as it was). Returns false with a reason in `error` (optional) when the
// size is not positive, the file cannot be written, or the library fails;
// `errorNumber` (optional) then receives the system's error number of a
// write the system refused, or of the file it could not make (ENOSPC for a
// full disk, EDQUOT for a quota reached), 0 for other failures;
// `refusal` (optional) why SaveFileSafely left the file alone.
bool WriteJpegFile(const std::string& path, int width, int height, const JpegRowSource& rows,
                   const JpegSettings& settings, std::string* error = nullptr, int* errorNumber = nullptr,
                   SaveRefusal* refusal = nullptr);

// The same into an open C stream (a package's member through
// OpenWriteStream, bytes in memory), which stays open: the caller closes
// it and reports what closing it says.
bool WriteJpegStream(std::FILE* file, int width, int height, const JpegRowSource& rows, const JpegSettings& settings,
                     std::string* error = nullptr, int* errorNumber = nullptr);

// The caption of the library's message box.
inline constexpr const char* kJpegErrorCaption = "JPEG Error";

}  // namespace platform
