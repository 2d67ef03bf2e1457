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
// zoom before are the first to go. "Used" is a picture's first use in a
// pass: pictures are ordered by the last pass that used them, and within a
// pass by when it first did (a page redrawn finds each picture once).
//
// The room starts at the bytes given and follows what the window needs:
// after a pass, FitRoomToPass sets it to what that pass's pictures took
// (those it found, kept, or had no room for) and a quarter more, never
// below the room given nor above a ceiling. A page of many small shapes
// then keeps all its pictures from one redraw to the next, and a redraw
// costs the same per shape at any count.
//
// Laid out so that a redraw of 100,000 pictures finds each in a few cache
// lines: the key is hashed before the lock is taken; an open-addressed
// table of 8-byte slots (part of the hash and the entry's number) leads to
// the entry, which holds the key, the picture and its place in the
// recently-used order (the numbers of its neighbours) together in one
// array; the order changes only at a picture's first use in a pass.
//
// A picture may be kept with a place, the caller's to say (where in a
// larger picture it lies): Replace keeps a picture in place of the one kept
// for its key, so that a key names the latest picture of a thing (a
// shape's part as the window last showed it) and the caller finds what of
// it is there to reuse.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/drawing/Image.h"

namespace page {

// The memory a kept picture of `bytes` is made with: a window's part (a
// megabyte or more) with a quarter more behind it, mapped only as it is
// used, so that scrolled up or down it moves its top row within that room
// (Image::MoveTopRow) rather than its rows.
inline std::size_t KeptRoomBytes(std::size_t bytes) { return bytes >= (std::size_t{1} << 20) ? bytes + bytes / 4 : 0; }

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
    platform::RECT place;
    return Find(key, place);
  }
  // The same, and the place it was kept with.
  std::shared_ptr<const platform::Image> Find(const Key& key, platform::RECT& place) {
    const std::uint32_t tag = TagOf(key);
    const std::lock_guard lock(mutex_);
    const std::uint32_t at = SlotOf(key, tag);
    if (at == kNone) return nullptr;
    Entry& entry = entries_[slots_[at].entry];
    if (entry.pass != pass_) {
      wanted_ += entry.bytes;
      entry.pass = pass_;
      MakeNewest(slots_[at].entry);
    }
    place = entry.place;
    return entry.picture;
  }

  // Keeps a copy of the picture for the key when it is small enough,
  // 32-bit (or 8-bit) and room can be made for it; a picture kept for the
  // key already stays.
  void Keep(const Key& key, const platform::Image& picture) {
    Add(key, picture, {0, 0, picture.Width(), picture.Height()}, {}, false);
  }
  // Keeps a copy of the pixels `from` of the picture (inside it)
  // with their place for the key, as Keep does, in place of the picture
  // kept for the key: that one goes first (and when the new one cannot be
  // kept, nothing is kept for the key).
  // A copy of a megabyte or more is made with room for `roomBytes` (the
  // largest part its window shows), mapped only as it is used: scrolled
  // into the window, it grows in place rather than into a new block.
  void Replace(const Key& key, const platform::Image& picture, const platform::RECT& from,
               const platform::RECT& place, std::size_t roomBytes = 0) {
    Add(key, picture, from, place, true, roomBytes);
  }
  // Keeps the picture itself (no copy) with its place for the key, as
  // Replace does, and answers the picture it replaced when no finder holds
  // it (its memory for the caller's next picture), or null. The caller
  // changes the picture no more.
  std::shared_ptr<platform::Image> Exchange(const Key& key, std::shared_ptr<platform::Image> picture,
                                            const platform::RECT& place) {
    const std::uint32_t tag = TagOf(key);
    std::shared_ptr<platform::Image> replaced;
    {
      const std::lock_guard lock(mutex_);
      replaced = TakeOut(key, tag);
      if (picture && Keepable(*picture) && static_cast<long long>(picture->Width()) * picture->Height() <= largest_)
        Insert(key, tag, std::move(picture), place);
    }
    return replaced.use_count() == 1 ? replaced : nullptr;
  }

  // Takes the picture kept for the key out of the store, with its place,
  // or null. The picture is the caller's to change when no finder holds it
  // (use_count() 1): a window scrolled moves it within its own memory, and
  // keeps it again (Exchange).
  std::shared_ptr<platform::Image> Take(const Key& key, platform::RECT& place) {
    const std::uint32_t tag = TagOf(key);
    const std::lock_guard lock(mutex_);
    const std::uint32_t at = SlotOf(key, tag);
    if (at == kNone) return nullptr;
    place = entries_[slots_[at].entry].place;
    return TakeOut(key, tag);
  }

  // Lets the picture kept for the key go, if any.
  void Drop(const Key& key) {
    const std::uint32_t tag = TagOf(key);
    std::shared_ptr<platform::Image> dropped;
    const std::lock_guard lock(mutex_);
    dropped = TakeOut(key, tag);
  }

  // Starts a new pass: pictures used before it may go for new ones.
  void NextPass() {
    const std::lock_guard lock(mutex_);
    ++pass_;
    wanted_ = 0;
  }
  // Sizes the room to the pass just ended (see above), at most `mostBytes`;
  // pictures of earlier passes beyond it go now, and the tables shrink with
  // what stays.
  void FitRoomToPass(std::size_t mostBytes) {
    const std::lock_guard lock(mutex_);
    room_ = std::max(least_, std::min(wanted_ + wanted_ / 4, mostBytes));
    while (bytes_ > room_ && entries_[oldest_].pass != pass_) PutOut(oldest_);
    if (entries_.size() > kFewestEntries && count_ < entries_.size() / 4) Compact();
  }
  std::size_t Room() const {
    const std::lock_guard lock(mutex_);
    return room_;
  }
  void Forget() {
    const std::lock_guard lock(mutex_);
    std::vector<Entry>().swap(entries_);
    std::vector<Slot>().swap(slots_);
    free_ = newest_ = oldest_ = kNone;
    count_ = 0;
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
    return count_;
  }
  // The entries the store's tables have places for, kept or free: they
  // follow the pictures kept, growing with them and shrinking to a few
  // times their number when most go.
  std::size_t Places() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The fewest entries a shrink leaves places for.
  static constexpr std::size_t kFewestEntries = 64;

  struct Slot {
    std::uint32_t tag = 0;        // the key's hash, in part
    std::uint32_t entry = kNone;  // kNone: empty
  };
  struct Entry {
    Key key{};
    std::shared_ptr<platform::Image> picture;  // null: a free entry
    platform::RECT place{};                          // the caller's
    std::size_t bytes = 0;
    unsigned pass = 0;
    std::uint32_t tag = 0;
    // Neighbours in the recently-used order (kNone at its ends); a free
    // entry's `older` is the next free one.
    std::uint32_t newer = kNone, older = kNone;
  };

  static std::uint32_t TagOf(const Key& key) {
    // The upper half of a multiplicative mix: every bit of the hash counts.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::uint32_t Mask() const { return static_cast<std::uint32_t>(slots_.size() - 1); }

  // The slot of the key's entry, or kNone; the caller holds the lock.
  std::uint32_t SlotOf(const Key& key, std::uint32_t tag) const {
    if (slots_.empty()) return kNone;
    for (std::uint32_t at = tag & Mask();; at = (at + 1) & Mask()) {
      const Slot& slot = slots_[at];
      if (slot.entry == kNone) return kNone;
      if (slot.tag == tag && entries_[slot.entry].key == key) return at;
    }
  }
  // The slot holding the entry (which the table holds).
  std::uint32_t SlotOfEntry(std::uint32_t index) const {
    std::uint32_t at = entries_[index].tag & Mask();
    while (slots_[at].entry != index) at = (at + 1) & Mask();
    return at;
  }
  // Puts the entry into the first empty slot from its tag's on; there is
  // one (ReadyForOneMore).
  void Place(std::uint32_t tag, std::uint32_t index) {
    std::uint32_t at = tag & Mask();
    while (slots_[at].entry != kNone) at = (at + 1) & Mask();
    slots_[at] = {tag, index};
  }
  // Empties the slot, moving back the entries after it that it kept from
  // their own slots, so that every search still stops at the first empty
  // slot.
  void Unplace(std::uint32_t at) {
    for (std::uint32_t next = (at + 1) & Mask();; next = (next + 1) & Mask()) {
      const Slot slot = slots_[next];
      if (slot.entry == kNone) break;
      // The slot `next` stays where it is when its home lies cyclically in
      // (at, next]: the search from there does not pass `at`.
      const std::uint32_t home = slot.tag & Mask();
      if (((next - home) & Mask()) < ((next - at) & Mask())) continue;
      slots_[at] = slot;
      at = next;
    }
    slots_[at] = Slot{};
  }
  // Whether the table has a slot for one more entry at half full at most;
  // grows it when not (refusing the entry when there is no memory for it).
  bool ReadyForOneMore() {
    if (2 * (count_ + 1) <= slots_.size()) return true;
    return Rebuild(std::bit_ceil(std::max<std::size_t>(2 * (count_ + 1), 16)));
  }
  // Lays the slots out again at the size given (a power of two holding every
  // entry at half full at most); false, nothing changed, without memory.
  bool Rebuild(std::size_t size) {
    std::vector<Slot> table;
    try {
      table.resize(size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    slots_.swap(table);
    for (std::uint32_t index = newest_; index != kNone; index = entries_[index].older)
      Place(entries_[index].tag, index);
    return true;
  }

  void Unlink(std::uint32_t index) {
    Entry& entry = entries_[index];
    (entry.newer != kNone ? entries_[entry.newer].older : newest_) = entry.older;
    (entry.older != kNone ? entries_[entry.older].newer : oldest_) = entry.newer;
    entry.newer = entry.older = kNone;
  }
  void MakeNewest(std::uint32_t index) {
    if (newest_ == index) return;
    if (entries_[index].newer != kNone || oldest_ == index) Unlink(index);
    Entry& entry = entries_[index];
    entry.older = newest_;
    entry.newer = kNone;
    if (newest_ != kNone) entries_[newest_].newer = index;
    newest_ = index;
    if (oldest_ == kNone) oldest_ = index;
  }
  // Frees an entry no slot and no order holds any more.
  void Release(std::uint32_t index) {
    Entry& entry = entries_[index];
    entry.key = Key{};
    entry.picture.reset();
    entry.newer = kNone;
    entry.older = free_;
    free_ = index;
  }
  // Lets the entry's picture go.
  void PutOut(std::uint32_t index) {
    Unplace(SlotOfEntry(index));
    Unlink(index);
    bytes_ -= entries_[index].bytes;
    --count_;
    Release(index);
  }

  // Keep and Replace.
  void Add(const Key& key, const platform::Image& picture, const platform::RECT& from, const platform::RECT& place,
           bool replace, std::size_t roomBytes = 0) {
    const bool fits = Keepable(picture) && !from.IsEmpty() && from.left >= 0 &&
                      from.top >= 0 && from.right <= picture.Width() && from.bottom <= picture.Height() &&
                      static_cast<long long>(from.Width()) * from.Height() <= largest_;
    const std::uint32_t tag = TagOf(key);
    // The picture replaced lends its memory to the copy when no finder
    // holds it: a window scrolled step by step keeps no more than its
    // pictures, and maps no fresh pages for them.
    std::shared_ptr<platform::Image> lent;
    if (replace) {
      const std::lock_guard lock(mutex_);
      lent = TakeOut(key, tag);
    }
    // The copy is made without the lock, so that other threads find
    // pictures meanwhile.
    std::shared_ptr<platform::Image> copy;
    if (fits) copy = CopyOf(picture, from, lent.use_count() == 1 ? std::move(lent) : nullptr, roomBytes);
    lent.reset();
    const std::lock_guard lock(mutex_);
    if (SlotOf(key, tag) != kNone) {
      if (!replace) return;
      TakeOut(key, tag);
    }
    if (copy) Insert(key, tag, std::move(copy), place);
  }

  // Keeps the picture for the key (which holds none) when room can be made
  // for it. The caller holds the lock.
  void Insert(const Key& key, std::uint32_t tag, std::shared_ptr<platform::Image> copy, const platform::RECT& place) {
    const std::size_t bytes = copy->SizeBytes() + kEntryBytes;
    wanted_ += bytes;
    if (!MakeRoom(bytes) || !ReadyForOneMore()) return;
    std::uint32_t index = free_;
    try {
      if (index == kNone) {
        // Beyond the slots' reach only on a machine of more memory than any
        // room allows for.
        if (entries_.size() >= kNone) return;
        entries_.emplace_back();
        index = static_cast<std::uint32_t>(entries_.size() - 1);
      } else {
        free_ = entries_[index].older;
      }
      Entry& entry = entries_[index];
      entry.key = key;
      entry.picture = std::move(copy);
      entry.place = place;
      entry.bytes = bytes;
      entry.pass = pass_;
      entry.tag = tag;
    } catch (const std::bad_alloc&) {
      if (index != kNone && index < entries_.size()) Release(index);
      return;
    }
    entries_[index].newer = entries_[index].older = kNone;
    MakeNewest(index);
    Place(tag, index);
    ++count_;
    bytes_ += bytes;
  }

  // Puts out the picture kept for the key, if any, and answers it; what
  // this pass wanted of it goes with it. The caller holds the lock.
  std::shared_ptr<platform::Image> TakeOut(const Key& key, std::uint32_t tag) {
    const std::uint32_t at = SlotOf(key, tag);
    if (at == kNone) return nullptr;
    const std::uint32_t index = slots_[at].entry;
    if (entries_[index].pass == pass_) wanted_ -= std::min(wanted_, entries_[index].bytes);
    std::shared_ptr<platform::Image> picture = std::move(entries_[index].picture);
    PutOut(index);
    return picture;
  }

  static bool Keepable(const platform::Image& picture) {
    return !picture.IsNull() && (picture.Bpp() == 32 || picture.Bpp() == 8);
  }

  // A copy of the pixels `from` of the picture (which holds them), in the
  // memory of `into` when given; null without memory for it.
  static std::shared_ptr<platform::Image> CopyOf(const platform::Image& picture, const platform::RECT& from,
                                                 std::shared_ptr<platform::Image> into, std::size_t roomBytes) {
    try {
      if (!into) into = std::make_shared<platform::Image>();
      const int bytes = picture.Bpp() / 8;
      const auto pixels = static_cast<std::size_t>(platform::Image::PitchFor(from.Width(), picture.Bpp())) *
                          static_cast<std::size_t>(from.Height());
      const std::size_t room = KeptRoomBytes(pixels) > 0 ? std::max(KeptRoomBytes(pixels), roomBytes) : 0;
      if (!into->CreateReusing(from.Width(), from.Height(), picture.Bpp(),
                               {.hasAlpha = picture.HasAlpha(), .keepBytes = room, .zero = false, .roomBytes = room}))
        return nullptr;
      for (int y = from.top; y < from.bottom; ++y)
        std::memcpy(into->Row(y - from.top), picture.Row(y) + static_cast<std::ptrdiff_t>(from.left) * bytes,
                    static_cast<std::size_t>(from.Width()) * bytes);
      return into;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  // Whether room was made for `bytes` more; the caller holds the lock.
  bool MakeRoom(std::size_t bytes) {
    if (bytes > room_) return false;
    while (bytes_ + bytes > room_) {
      if (entries_[oldest_].pass == pass_) return false;
      PutOut(oldest_);
    }
    return true;
  }

  // Moves the kept entries to the front of a new array of a few times
  // their number, in their order, and lays the slots out for them.
  void Compact() {
    std::vector<Entry> kept;
    std::vector<Slot> table;
    try {
      kept.reserve(std::max(2 * count_, kFewestEntries));
      table.resize(std::bit_ceil(std::max<std::size_t>(4 * count_, 16)));
    } catch (const std::bad_alloc&) {
      return;  // the larger tables stay
    }
    for (std::uint32_t index = oldest_; index != kNone; index = entries_[index].newer)
      kept.push_back(std::move(entries_[index]));
    entries_.swap(kept);
    slots_.swap(table);
    free_ = kNone;
    newest_ = oldest_ = kNone;
    for (std::uint32_t index = 0; index < entries_.size(); ++index) {
      entries_[index].newer = entries_[index].older = kNone;
      MakeNewest(index);
      Place(entries_[index].tag, index);
    }
  }

  std::size_t room_;
  const std::size_t least_;
  const long long largest_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two of them, at most half full
  std::uint32_t free_ = kNone;
  // The ends of the recently-used order.
  std::uint32_t newest_ = kNone, oldest_ = kNone;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  // What this pass's pictures take: found, kept or refused.
  std::size_t wanted_ = 0;
  unsigned pass_ = 0;
};

}  // namespace page
