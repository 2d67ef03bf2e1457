// A package member read as a stream: its bytes are made (inflated, or
// copied as stored) as far as its reader asks, and no further.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "imaging/archive/ArcLayout.h"
#include "imaging/archive/SArchiver.h"

namespace imaging {
namespace {

// The member's bytes, from its stored bytes at `start` of the package's
// file, which no one else reads while this does. Every failure (damage,
// the bound, no memory) ends the bytes where it happened and is kept.
class MemberSource final : public platform::FileSource {
 public:
  MemberSource(std::shared_ptr<platform::File> package, std::int64_t start, const PackageEntry& entry,
               std::int64_t limit, std::shared_ptr<ArcOutputBudget> budget)
      : package_(std::move(package)),
        start_(start),
        size_(entry.size),
        compressed_(entry.compressed != 0),
        limit_(limit),
        budget_(std::move(budget)) {}

  ~MemberSource() override {
    if (inflating_) inflateEnd(&stream_);
  }
  MemberSource(const MemberSource&) = delete;
  MemberSource& operator=(const MemberSource&) = delete;

  std::size_t Pull(void* destination, std::size_t n) override {
    if (failure_ != kArcOk || ended_ || n == 0) return 0;
    // One byte past the bound tells a member that would pass it.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(limit_ - produced_ + 1, 0));
    std::size_t made = 0;
    try {
      made = compressed_ ? Inflate(static_cast<unsigned char*>(destination), std::min(n, room))
                         : Copy(static_cast<unsigned char*>(destination), std::min(n, room));
    } catch (const std::bad_alloc&) {
      failure_ = kArcNoMemory;
    } catch (const platform::FileError&) {
      failure_ = kArcCannotOpen;
    }
    if (produced_ + static_cast<std::int64_t>(made) > limit_) {
      made = static_cast<std::size_t>(limit_ - produced_);
      failure_ = kArcCodecFailed;
    }
    produced_ += static_cast<std::int64_t>(made);
    arc::CountExpanded(static_cast<std::int64_t>(made));
    if (budget_) budget_->Spend(static_cast<std::int64_t>(made));
    return made;
  }

  std::int64_t MostLeft() const override {
    if (failure_ != kArcOk || ended_) return 0;
    const std::int64_t bound = limit_ - produced_;
    return compressed_ ? bound : std::min(bound, size_ - consumed_);
  }

  bool RanOutOfMemory() const override { return failure_ == kArcNoMemory; }
  // Why the bytes stopped early (kArcOk once they ended as they should).
  int Failure() const { return failure_ != kArcOk || ended_ ? failure_ : kArcCodecFailed; }

 private:
  // Up to n stored bytes from where the last read ended.
  std::size_t ReadStored(unsigned char* out, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - consumed_));
    if (n == 0) return 0;
    package_->Seek(start_ + consumed_);
    const std::size_t got = package_->Read(out, n);
    consumed_ += static_cast<std::int64_t>(got);
    // The package ends inside the member: it is damaged.
    if (got < n) failure_ = kArcCannotOpen;
    return got;
  }

  std::size_t Copy(unsigned char* out, std::size_t n) {
    const std::size_t got = ReadStored(out, n);
    if (consumed_ == size_) ended_ = true;
    return got;
  }

  std::size_t Inflate(unsigned char* out, std::size_t n) {
    if (!inflating_) {
      if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
      inflating_ = true;
      input_.resize(arc::kCoderBuffer);
    }
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX));
    while (stream_.avail_out > 0 && failure_ == kArcOk) {
      if (stream_.avail_in == 0) {
        const std::size_t got = ReadStored(input_.data(), input_.size());
        if (got == 0) {
          // The stored bytes end before the stream does.
          if (failure_ == kArcOk) failure_ = kArcCodecFailed;
          break;
        }
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(got);
      }
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK) failure_ = kArcCodecFailed;
    }
    return n - stream_.avail_out;
  }

  std::shared_ptr<platform::File> package_;
  const std::int64_t start_, size_;
  const bool compressed_;
  const std::int64_t limit_;
  std::shared_ptr<ArcOutputBudget> budget_;
  std::int64_t consumed_ = 0;  // stored bytes read
  std::int64_t produced_ = 0;  // bytes handed out
  z_stream stream_{};
  bool inflating_ = false;
  std::vector<unsigned char> input_;
  bool ended_ = false;
  int failure_ = kArcOk;
};

}  // namespace

std::int64_t ArcPackage::ExpandedSize(const PackageEntry& entry, std::int64_t ceiling) {
  if (!entry.compressed) return entry.size;
  return arc::Guarded([&]() -> std::int64_t {
    const std::int64_t start = std::int64_t{header_.dataOffset} + entry.offset;
    if (entry.size < 0 || entry.offset < 0 || (!file_->IsStream() && start + entry.size > file_->GetLength()))
      return kArcCannotOpen;
    // Held to what is left of the budget, which the extraction after it is
    // charged: counting costs no more than that extraction.
    const std::int64_t allowance = arc::Allowance(entry.size, ceiling);
    MemberSource source(file_, start, entry, budget_ ? std::min(allowance, budget_->Left()) : allowance, nullptr);
    std::vector<unsigned char> window(arc::kCoderBuffer);
    std::int64_t counted = 0;
    while (const std::size_t made = source.Pull(window.data(), window.size())) counted += static_cast<std::int64_t>(made);
    return source.Failure() == kArcOk ? counted : source.Failure();
  });
}

int ArcPackage::ExtractToStream(const PackageEntry& entry, std::int64_t ceiling,
                                std::unique_ptr<platform::FileSource>& out) {
  out.reset();
  return static_cast<int>(arc::Guarded([&]() -> std::int64_t {
    const std::int64_t start = std::int64_t{header_.dataOffset} + entry.offset;
    if (entry.size < 0 || entry.offset < 0 || (!file_->IsStream() && start + entry.size > file_->GetLength()))
      return kArcCannotOpen;
    const std::int64_t allowance = arc::Allowance(entry.size, ceiling);
    const std::int64_t limit = budget_ ? std::min(allowance, budget_->Left()) : allowance;
    out = std::make_unique<MemberSource>(file_, start, entry, limit, budget_);
    return kArcOk;
  }));
}

}  // namespace imaging
