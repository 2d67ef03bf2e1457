/*
 * Turns bad record input into a load failure in the global engine context, keeping only the first
 * failure's text, and skips record bytes only after checking the file holds them.
 */
#include "engine/core/RecordReading.h"

#include <algorithm>

#include "engine/core/EngRuntime.h"

namespace engine {

void EngRecordLoadFailure(const std::string& text) {
  EngGlobalContext& context = EngContext();
  if (context.failState == kEngFailFailed) return;
  EngRecordFailure(kEngReasonCorruptFile);
  context.failText = text;
}

bool EngSkipRecordBytes(QFile& file, std::int64_t n, const char* what) {
  if (n < 0 || !file.HasBytes(n)) {
    EngRecordLoadFailure(std::string(what) + ": a size field reaches beyond the file");
    return false;
  }
  // Through the buffer, so that the stream's read position stays right.
  unsigned char scratch[4096];
  // The size check comes first, so the chunked reads of at most 4096 bytes never run past the end.
  while (n > 0) {
    const std::int64_t chunk = std::min<std::int64_t>(n, sizeof scratch);
    file.Read(scratch, static_cast<std::size_t>(chunk));
    n -= chunk;
  }
  return true;
}

bool EngRecordTruncation(const char* what) {
  EngRecordLoadFailure(std::string(what) + ": the file ends inside the record");
  return false;
}

bool EngRecordBadNumber(const char* what) {
  EngRecordLoadFailure(std::string(what) + ": a number that is not finite or lies beyond any scene");
  return false;
}

}  // namespace engine
