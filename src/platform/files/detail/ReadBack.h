#pragma once
// What a save's writer told the save it wrote (SaveTemporary::Wrote), and
// the file read back against it once written: every byte, in order, from
// the disk where the system lets go of what it holds of the file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform::detail {

// A file's bytes as its writer wrote them, kept as checksums (CRC-32) of
// runs written one after the other; a file no longer than kHeldWhole is
// also kept whole. Writes land anywhere: one over bytes written before
// takes their place. Where it covers a run only in part, that run's bytes
// outside it are read from the file (or from the bytes held) and checked
// against its checksum first: a file that does not hold what it was given
// is failed at once.
class WrittenRegions {
 public:
  static constexpr std::int64_t kHeldWhole = std::int64_t{64} << 10;

  struct Run {
    std::int64_t end = 0;
    std::uint32_t crc = 0;
    // Only zeros so far (a placeholder its writer writes over later):
    // what follows it is a run of its own, so the write over it covers it
    // whole.
    bool zeros = true;
  };

  // `fd`: the file written, read where a write covers a run in part and
  // the file is no longer held whole.
  void Wrote(const unsigned char* bytes, std::size_t n, std::int64_t at, int fd);

  // The runs by where they begin: disjoint; a gap is bytes never written.
  const std::map<std::int64_t, Run>& Runs() const { return runs_; }
  // One past the last byte written.
  std::int64_t End() const { return end_; }
  // Whether a write met bytes other than those written there before.
  bool Failed() const { return failed_; }
  // Whether every write began where the one before ended, the first at 0.
  bool InOrder() const { return inOrder_; }
  // Whether the file is held whole (HeldBytes, End() of them).
  bool HeldWhole() const { return held_; }
  const std::string& HeldBytes() const { return bytes_; }

 private:
  // The run that begins at `start` cut to what lies outside [from, to),
  // its bytes read where they are not held.
  void Cut(std::map<std::int64_t, Run>::iterator run, std::int64_t from, std::int64_t to, int fd);
  // The CRC-32 of the file's bytes [from, to), read from the bytes held or
  // from `fd`; false where they cannot be read.
  bool CrcOf(std::int64_t from, std::int64_t to, int fd, std::uint32_t& crc) const;

  std::map<std::int64_t, Run> runs_;
  std::int64_t end_ = 0;
  bool failed_ = false;
  bool inOrder_ = true;
  bool held_ = true;
  std::string bytes_;
};

// Whether the written file, read back whole through `fd` (a descriptor
// opened on it again), holds every byte as `told`, no more and no fewer:
// where `flushed`, the system is first made to let go of what it holds of
// the file, so that the bytes come from its disk (or a FUSE mount's
// program), not from memory that holds what was given.
bool ReadBackAsWritten(int fd, const WrittenRegions& told, bool flushed);

// Writes a file held whole (`told`) again in one write over its start,
// through a descriptor of its own (`fd`, opened on the file again) that has
// written nothing before: a file system that garbles a small file's start
// written again after the rest (fusefat puts a write into the cluster its
// descriptor's last write ended in at that end) then holds it as written.
// False, errno set, where it could not be written.
bool WriteHeldInOneGo(int fd, const WrittenRegions& told, bool flush);

}  // namespace platform::detail
