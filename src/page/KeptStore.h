#pragma once
// A bounded store of pictures found by their whole key, safe to use from
// several drawing threads at once. A picture found stays alive for its
// finder while it copies it, even when the store lets it go meanwhile.
//
// When the room is full, the picture used least recently goes for a new
// one, unless it was used in the current pass (a page's drawing): a page
// whose pictures do not all fit then keeps those it drew first from one
// redraw to the next, rather than each redraw putting out the pictures the
// rest of it is about to use. After a change of zoom the pictures of the
// zoom before are the first to go.
//
// The room starts at the bytes given and follows what the window needs:
// after a pass, FitRoomToPass sets it to what that pass's pictures took
// (those it found, kept, or had no room for) and a quarter more, never
// below the room given nor above a ceiling. A page of many small shapes
// then keeps all its pictures from one redraw to the next, and a redraw
// costs the same per shape at any count.
#include <algorithm>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/Image.h"

namespace page {

template <class Key, class Hash>
class KeptStore {
 public:
  // The bytes a kept picture takes besides its pixels, counted in the room.
  static constexpr std::size_t kEntryBytes = 256;

  // Pictures of at most `largestPixels` pixels, `roomBytes` of them in all.
  KeptStore(std::size_t roomBytes, long long largestPixels)
      : room_(roomBytes), least_(roomBytes), largest_(largestPixels) {}
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  // The picture kept for the key, or null.
  std::shared_ptr<const platform::Image> Find(const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return nullptr;
    used_.splice(used_.begin(), used_, found->second);
    if (found->second->pass != pass_) wanted_ += found->second->bytes;
    found->second->pass = pass_;
    return found->second->picture;
  }

  // Keeps a copy of the picture for the key when it is small enough,
  // 32-bit and room can be made for it; a picture kept for the key already
  // stays.
  void Keep(const Key& key, const platform::Image& picture) {
    if (picture.IsNull() || picture.Bpp() != 32 || static_cast<long long>(picture.Width()) * picture.Height() > largest_)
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
    if (byKey_.contains(key)) return;
    wanted_ += bytes;
    if (!MakeRoom(bytes)) return;
    try {
      used_.push_front(Entry{key, std::move(copy), bytes, pass_});
    } catch (const std::bad_alloc&) {
      return;
    }
    try {
      byKey_.emplace(key, used_.begin());
    } catch (const std::bad_alloc&) {
      used_.pop_front();
      return;
    }
    bytes_ += bytes;
  }

  // Starts a new pass: pictures used before it may go for new ones.
  void NextPass() {
    const std::lock_guard lock(mutex_);
    ++pass_;
    wanted_ = 0;
  }
  // Sizes the room to the pass just ended (see above), at most `mostBytes`;
  // pictures of earlier passes beyond it go now.
  void FitRoomToPass(std::size_t mostBytes) {
    const std::lock_guard lock(mutex_);
    room_ = std::max(least_, std::min(wanted_ + wanted_ / 4, mostBytes));
    while (bytes_ > room_ && used_.back().pass != pass_) {
      bytes_ -= used_.back().bytes;
      byKey_.erase(used_.back().key);
      used_.pop_back();
    }
  }
  std::size_t Room() const {
    const std::lock_guard lock(mutex_);
    return room_;
  }
  void Forget() {
    const std::lock_guard lock(mutex_);
    byKey_.clear();
    used_.clear();
    bytes_ = 0;
    wanted_ = 0;
    room_ = least_;
  }

  std::size_t Bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::size_t Count() const {
    const std::lock_guard lock(mutex_);
    return used_.size();
  }

 private:
  struct Entry {
    Key key;
    std::shared_ptr<const platform::Image> picture;
    std::size_t bytes = 0;
    unsigned pass = 0;
  };
  // Whether room was made for `bytes` more; the caller holds the lock.
  bool MakeRoom(std::size_t bytes) {
    if (bytes > room_) return false;
    while (bytes_ + bytes > room_) {
      const Entry& oldest = used_.back();
      if (oldest.pass == pass_) return false;
      bytes_ -= oldest.bytes;
      byKey_.erase(oldest.key);
      used_.pop_back();
    }
    return true;
  }

  std::size_t room_;
  const std::size_t least_;
  const long long largest_;
  mutable std::mutex mutex_;
  // The most recently used first.
  std::list<Entry> used_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> byKey_;
  std::size_t bytes_ = 0;
  // What this pass's pictures take: found, kept or refused.
  std::size_t wanted_ = 0;
  unsigned pass_ = 0;
};

}  // namespace page
