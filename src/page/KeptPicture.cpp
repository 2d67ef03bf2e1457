/*
 * Keeps small 32-bit pictures under their whole key in one mutex-guarded store bounded in bytes.
 * byKey_ maps each key to its node in used_, which lists entries most recently used first. Find
 * moves the node to the front and stamps it with the current pass; Keep pushes new entries there.
 * MakeRoom drops entries from the back but stops at one stamped with the current pass, so older
 * pictures become removable only after NextPass.
 */
#include "page/KeptPicture.h"

#include <bit>
#include <cstdint>
#include <new>

namespace page {
namespace {

// Mixes a value into a hash (the boost combine, 64-bit).
void Mix(std::size_t& hash, std::uint64_t value) {
  // The shifts make the fields' order count: swapping width and height gives another hash.
  hash ^= static_cast<std::size_t>(value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
}

// Equal doubles hash alike: 0 and -0 compare equal.
std::uint64_t DoubleBits(double value) { return value == 0 ? 0 : std::bit_cast<std::uint64_t>(value); }

}  // namespace

std::size_t SKeptPictureKeyHash::operator()(const SKeptPictureKey& k) const {
  std::size_t hash = 0;
  for (const double value : {k.width, k.height, k.angle, k.margin, k.scale}) Mix(hash, DoubleBits(value));
  // isPart and vectorOnly share one value: isPart in bit 1, vectorOnly in bit 0, so true and false
  // give 2.
  for (const long long value :
       {static_cast<long long>(k.kind), static_cast<long long>(k.cutX), static_cast<long long>(k.cutY),
        static_cast<long long>(k.workWidth), static_cast<long long>(k.workHeight), static_cast<long long>(k.factor),
        static_cast<long long>(k.isPart) << 1 | static_cast<long long>(k.vectorOnly),
        static_cast<long long>(k.lineColor), static_cast<long long>(k.fillColor),
        static_cast<long long>(k.lineColorMode), static_cast<long long>(k.fillColorMode),
        static_cast<long long>(k.lineWidth), static_cast<long long>(k.lineStyle), static_cast<long long>(k.pathFlags),
        static_cast<long long>(k.arrow)})
    Mix(hash, static_cast<std::uint64_t>(value));
  return hash;
}

SKeptPictures& SKeptPictures::Shared() {
  static SKeptPictures shared;
  return shared;
}

std::shared_ptr<const platform::Image> SKeptPictures::Find(const SKeptPictureKey& key) {
  const std::lock_guard lock(mutex_);
  const auto found = byKey_.find(key);
  if (found == byKey_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator held in byKey_ stays valid.
  used_.splice(used_.begin(), used_, found->second);
  found->second->pass = pass_;
  return found->second->picture;
}

void SKeptPictures::Keep(const SKeptPictureKey& key, const platform::Image& picture) {
  if (picture.IsNull() || picture.Bpp() != 32 ||
      static_cast<long long>(picture.Width()) * picture.Height() > kLargestPixels)
    return;
  // The copy is made before the lock is taken, so that other threads find
  // pictures meanwhile.
  std::shared_ptr<const platform::Image> copy;
  try {
    copy = std::make_shared<const platform::Image>(picture);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (copy->SizeBytes() != picture.SizeBytes()) return;
  const std::size_t bytes = copy->SizeBytes() + kEntryBytes;
  const std::lock_guard lock(mutex_);
  // Checked under the lock: another thread may have kept the same key between the copy and the
  // lock.
  if (byKey_.contains(key) || !MakeRoom(bytes)) return;
  try {
    used_.push_front(Entry{key, std::move(copy), bytes, pass_});
  } catch (const std::bad_alloc&) {
    return;
  }
  try {
    // If this fails the node is removed again, so used_ and byKey_ always hold the same entries.
    byKey_.emplace(key, used_.begin());
  } catch (const std::bad_alloc&) {
    used_.pop_front();
    return;
  }
  bytes_ += bytes;
}

bool SKeptPictures::MakeRoom(std::size_t bytes) {
  // A picture larger than the whole room is refused before any entry is dropped for it.
  if (bytes > room_) return false;
  // With room 1000, bytes_ 900 and bytes 300, back entries go until bytes_ is at most 700. bytes
  // not above room_ keeps the list non-empty here.
  while (bytes_ + bytes > room_) {
    const Entry& oldest = used_.back();
    // Entries already dropped in this loop stay gone.
    if (oldest.pass == pass_) return false;
    bytes_ -= oldest.bytes;
    byKey_.erase(oldest.key);
    used_.pop_back();
  }
  return true;
}

void SKeptPictures::NextPass() {
  const std::lock_guard lock(mutex_);
  ++pass_;
}

void SKeptPictures::Forget() {
  const std::lock_guard lock(mutex_);
  // The room and the pass count are left as they are.
  byKey_.clear();
  used_.clear();
  bytes_ = 0;
}

std::size_t SKeptPictures::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t SKeptPictures::Count() const {
  const std::lock_guard lock(mutex_);
  return used_.size();
}

}  // namespace page
