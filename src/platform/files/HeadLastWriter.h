#pragma once
// A file written from its start into a save's temporary so that a killed
// save's temporary on a file system that tells no files apart (FAT, FUSE)
// still begins with the save's own bytes, and a small file is written once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/TempFiles.h"

namespace platform {

// How much of a file HeadLastWriter keeps in memory before it writes any:
// more than a FAT cluster, so that a file fusefat would keep garbled for a
// start written twice is written once.
inline constexpr std::size_t kHeldWhileSmall = std::size_t{256} << 10;

// Takes a file's bytes in order, as a writer that never seeks makes them
// (a PNG, a JPEG, a PDF), for a save with SaveOptions::headWrittenLast and
// headHeldWhileSmall: a file up to kHeldWhileSmall is kept and written
// whole at Finish; a larger one gets the save's own first bytes
// (SaveTemporary::PutSaveBytes), then every byte past the first
// kHeadWrittenLast, and those last of all, at Finish. Every write is told
// to the save (SaveTemporary::Wrote).
class HeadLastWriter {
 public:
  explicit HeadLastWriter(SaveTemporary& temporary) : temporary_(temporary) {}
  HeadLastWriter(const HeadLastWriter&) = delete;
  HeadLastWriter& operator=(const HeadLastWriter&) = delete;

  // False with errno set where the disk refused the bytes (ENOMEM where
  // there was no memory to keep them).
  bool Write(std::string_view bytes);
  // Writes what is kept: the whole small file, or the large one's first
  // bytes. False with errno set where the disk refused them.
  bool Finish();
  std::int64_t Written() const { return written_; }

 private:
  bool WriteAt(std::string_view bytes, std::int64_t at);

  SaveTemporary& temporary_;
  std::string kept_;  // the file while it is small; a large one's first bytes
  bool large_ = false;
  std::int64_t written_ = 0;
};

}  // namespace platform
