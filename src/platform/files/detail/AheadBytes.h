#pragma once
// The bytes a stream (File::OpenSource) made ahead of its reader, in
// pieces that never move: growing adds a piece instead of copying what was
// made into a larger block (a stream that keeps every byte it made, a
// package read as a stream, would otherwise copy them all again at every
// read past its end), and nothing is cleared before it is written.
//
// Pieces past the first few kilobytes are large blocks (platform/process/Memory.h):
// freed, they go to the blocks the process keeps, and a later stream on any
// thread takes them back with their pages still mapped, as it takes blocks
// readied while the program waited for the user (ReadyStreamBlocks). A
// stream then writes into memory the kernel need not map and zero first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files/File.h"

namespace platform::detail {

class AheadBytes {
 public:
  // Every piece past the small first one is a large block of this size.
  static constexpr std::size_t kPieceBytes = kStreamBlockBytes;
  // A stream that has made less than this, asked for no more, takes a
  // piece of the heap just as big as asked (at least 4 KiB): a look at a
  // member's first bytes costs no large block.
  static constexpr std::size_t kSmallPieceBytes = std::size_t{64} << 10;

  AheadBytes() = default;
  ~AheadBytes();
  AheadBytes(AheadBytes&& other) noexcept;
  AheadBytes& operator=(AheadBytes&& other) noexcept;
  AheadBytes(const AheadBytes&) = delete;
  AheadBytes& operator=(const AheadBytes&) = delete;

  // Bytes made and not yet read.
  std::size_t Held() const { return static_cast<std::size_t>(end_ - read_); }
  // Bytes read that are still held (a stream that keeps what it made goes
  // back among them).
  std::size_t ReadAndHeld() const { return static_cast<std::size_t>(read_ - first_); }

  // Makes bytes from `source` until `want` are held or the source gives
  // fewer. Throws std::bad_alloc when no piece can be had; what was made
  // stays.
  void Fill(FileSource& source, std::size_t want);
  // Copies the next n held bytes (n <= Held()) without reading them.
  void Copy(void* destination, std::size_t n) const;
  // Reads the next n held bytes (n <= Held()); `dropRead` frees the pieces
  // wholly read, but for the last one, which is filled again from its
  // start once every byte was read.
  void Read(void* destination, std::size_t n, bool dropRead);
  // Goes back n bytes among those read and held (n <= ReadAndHeld()).
  void Back(std::size_t n) { read_ -= static_cast<std::int64_t>(n); }
  // Frees every piece.
  void Clear();

 private:
  struct Piece {
    char* bytes;
    std::size_t size;
    bool large;  // a large block, else the heap's
  };
  // Adds an empty piece for at least part of `need` more bytes.
  void AddPiece(std::size_t need);
  static void FreePiece(const Piece& piece) noexcept;
  // The piece holding stream offset `at` (first_ <= at < end of the last
  // piece), and where `at` lies in it.
  std::size_t PieceOf(std::int64_t at, std::size_t& within) const;
  // Copies n bytes from stream offset `at` on.
  void CopyFrom(std::int64_t at, void* destination, std::size_t n) const;

  std::vector<Piece> pieces_;
  // Offsets in the stream's bytes since this began: where the first
  // piece's bytes begin, the reading position, the end of what was made.
  std::int64_t first_ = 0, read_ = 0, end_ = 0;
  std::int64_t room_ = 0;  // the end of the last piece
};

}  // namespace platform::detail
