/*
 * Stream offsets place the held bytes across a list of pieces: the first piece begins at first_,
 * reading stands at read_, bytes are made up to end_, and the last piece ends at room_. Fill adds
 * a piece only when end_ reaches room_ and pulls into the last piece's free tail; copies walk from
 * the piece holding read_, and Read may free pieces wholly read.
 */
#include "platform/files/detail/AheadBytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/process/Memory.h"

namespace platform::detail {

static_assert(AheadBytes::kPieceBytes % kLargeBlockAlignment == 0, "pieces are large blocks");

AheadBytes::~AheadBytes() { Clear(); }

AheadBytes::AheadBytes(AheadBytes&& other) noexcept
    : pieces_(std::move(other.pieces_)),
      first_(other.first_),
      read_(other.read_),
      end_(other.end_),
      room_(other.room_) {
  other.pieces_.clear();
  // The moved-from object is left empty, so its destructor frees nothing it no longer owns.
  other.first_ = other.read_ = other.end_ = other.room_ = 0;
}

AheadBytes& AheadBytes::operator=(AheadBytes&& other) noexcept {
  if (this != &other) {
    Clear();
    pieces_ = std::move(other.pieces_);
    first_ = other.first_, read_ = other.read_, end_ = other.end_, room_ = other.room_;
    other.pieces_.clear();
    other.first_ = other.read_ = other.end_ = other.room_ = 0;
  }
  return *this;
}

void AheadBytes::FreePiece(const Piece& piece) noexcept {
  if (piece.large)
    FreeLargeBlock(piece.bytes, piece.size);
  else
    delete[] piece.bytes;
}

void AheadBytes::Clear() {
  for (const Piece& piece : pieces_) FreePiece(piece);
  pieces_.clear();
  // The offsets jump to end_, so later offsets keep counting from where the stream stood and the
  // next Fill starts a fresh piece.
  first_ = read_ = room_ = end_;
}

void AheadBytes::AddPiece(std::size_t need) {
  pieces_.reserve(pieces_.size() + 1);  // a throw here leaves nothing to free
  Piece piece{};
  // A small heap piece only while the stream's end plus the need stays within 64 KiB: end_ 1000
  // and need 3000 give a 4096-byte piece; end_ 60000 and need 8000 take a large block.
  if (static_cast<std::uint64_t>(end_) + need <= kSmallPieceBytes) {
    piece.size = std::max<std::size_t>(need, 4096);
    piece.bytes = std::make_unique_for_overwrite<char[]>(piece.size).release();
  } else {
    piece.bytes = static_cast<char*>(AllocateLargeBlock(kPieceBytes));
    if (piece.bytes == nullptr) throw std::bad_alloc();
    piece.size = kPieceBytes;
    piece.large = true;
  }
  pieces_.push_back(piece);
  room_ += static_cast<std::int64_t>(piece.size);
}

void AheadBytes::Fill(FileSource& source, std::size_t want) {
  while (Held() < want) {
    if (end_ == room_) AddPiece(want - Held());
    const Piece& last = pieces_.back();
    const auto free = static_cast<std::size_t>(room_ - end_);
    char* at = last.bytes + (last.size - free);
    const std::size_t asked = std::min(free, want - Held());
    const std::size_t got = source.Pull(at, asked);
    end_ += static_cast<std::int64_t>(got);
    // A short pull ends the fill with what was got.
    if (got < asked) return;
  }
}

std::size_t AheadBytes::PieceOf(std::int64_t at, std::size_t& within) const {
  std::int64_t start = first_;
  std::size_t k = 0;
  while (at >= start + static_cast<std::int64_t>(pieces_[k].size)) start += static_cast<std::int64_t>(pieces_[k++].size);
  within = static_cast<std::size_t>(at - start);
  return k;
}

void AheadBytes::CopyFrom(std::int64_t at, void* destination, std::size_t n) const {
  if (n == 0) return;
  auto* out = static_cast<char*>(destination);
  std::size_t within = 0;
  for (std::size_t k = PieceOf(at, within); n > 0; ++k, within = 0) {
    // Only the first piece is entered part-way; each later one is copied from its start.
    const std::size_t part = std::min(n, pieces_[k].size - within);
    std::memcpy(out, pieces_[k].bytes + within, part);
    out += part;
    n -= part;
  }
}

void AheadBytes::Copy(void* destination, std::size_t n) const { CopyFrom(read_, destination, n); }

void AheadBytes::Read(void* destination, std::size_t n, bool dropRead) {
  CopyFrom(read_, destination, n);
  read_ += static_cast<std::int64_t>(n);
  if (!dropRead) return;
  // Everything read: the last piece is written again from its start, the
  // others go back for other streams.
  const bool drained = read_ == end_;
  std::size_t drop = 0;
  // When every byte is read, the last piece stays even if wholly read, so the next Fill reuses it.
  const std::size_t keepLast = drained && !pieces_.empty() ? 1 : 0;
  while (drop + keepLast < pieces_.size() && first_ + static_cast<std::int64_t>(pieces_[drop].size) <= read_) {
    first_ += static_cast<std::int64_t>(pieces_[drop].size);
    FreePiece(pieces_[drop++]);
  }
  pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(drop));
  if (drained && !pieces_.empty()) {
    // Moving first_ to end_ makes the kept piece begin at the current end, so its whole size is
    // free again.
    first_ = end_;
    room_ = end_ + static_cast<std::int64_t>(pieces_.back().size);
  }
}

}  // namespace platform::detail
