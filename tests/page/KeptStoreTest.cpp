// The kept-picture store against a plain model of what it promises: random
// sessions of finds, keeps, passes, room fits and forgets, with keys whose
// hashes collide (long runs of the table's slots, taken out of the middle)
// and keys whose hashes spread, and its tables following what it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "page/base/KeptStore.h"
#include "platform/drawing/Image.h"

// Named: the test files are compiled together.
namespace kept_store_test {

using platform::Image;

// A picture marked with its number in its first pixel; its side sets its
// bytes.
Image Marked(int number, int side) {
  Image image(side, side, 32, true);
  image.SetBgra(0, 0, {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8), 3, 255});
  return image;
}
int NumberOf(const Image& image) { return image.GetBgra(0, 0).b | image.GetBgra(0, 0).g << 8; }

// Every key of a few hashes alike: runs of slots many keys long.
struct CollidingHash {
  std::size_t operator()(int key) const { return static_cast<std::size_t>(key % 3); }
};
struct SpreadHash {
  std::size_t operator()(int key) const { return std::hash<int>{}(key); }
};

template <class Hash>
using Store = page::KeptStore<int, Hash>;
constexpr std::size_t kEntry = Store<SpreadHash>::kEntryBytes;

// What the store promises, the plain way: pictures ordered by a stamp taken
// when kept and at their first use in a pass; when room is needed the one
// of the least stamp goes, unless it was used in this pass.
class Model {
 public:
  explicit Model(std::size_t room) : room_(room), least_(room) {}
  std::optional<int> Find(int key) {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found == entries_.end()) return std::nullopt;
    if (found->pass != pass_) {
      wanted_ += found->bytes;
      found->pass = pass_;
      found->stamp = ++clock_;
    }
    return found->number;
  }
  void Keep(int key, int number, std::size_t bytes) {
    if (std::ranges::find(entries_, key, &Entry::key) != entries_.end()) return;
    wanted_ += bytes;
    if (bytes > room_) return;
    while (bytes_ + bytes > room_) {
      if (Oldest().pass == pass_) return;
      PutOutOldest();
    }
    entries_.push_back({key, number, bytes, pass_, ++clock_});
    bytes_ += bytes;
  }
  void NextPass() {
    ++pass_;
    wanted_ = 0;
  }
  void FitRoomToPass(std::size_t most) {
    room_ = std::max(least_, std::min(wanted_ + wanted_ / 4, most));
    while (bytes_ > room_ && Oldest().pass != pass_) PutOutOldest();
  }
  void Forget() {
    entries_.clear();
    bytes_ = wanted_ = 0;
    room_ = least_;
  }
  std::size_t Count() const { return entries_.size(); }
  std::size_t Bytes() const { return bytes_; }
  std::size_t Room() const { return room_; }

 private:
  struct Entry {
    int key, number;
    std::size_t bytes;
    unsigned pass;
    long long stamp;
  };
  Entry& Oldest() { return *std::ranges::min_element(entries_, {}, &Entry::stamp); }
  void PutOutOldest() {
    const auto oldest = std::ranges::min_element(entries_, {}, &Entry::stamp);
    bytes_ -= oldest->bytes;
    entries_.erase(oldest);
  }
  std::vector<Entry> entries_;
  std::size_t room_, least_, bytes_ = 0, wanted_ = 0;
  unsigned pass_ = 0;
  long long clock_ = 0;
};

struct SessionKind {
  const char* name;
  int keys;           // keys drawn from [0, keys)
  int roomPictures;   // the room given, in pictures of the middle size
};

// Counts into `shrinks` the times the store's tables shrank.
template <class Hash>
void RunSessions(const SessionKind& kind, int sessions, int& shrinks) {
  for (int seed = 0; seed < sessions; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 17u);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::size_t middle = Marked(0, 6).SizeBytes() + kEntry;
    const std::size_t room = static_cast<std::size_t>(kind.roomPictures) * middle;
    Store<Hash> store(room, 64 * 64);
    Model model(room);
    std::string where;
    const auto check = [&] {
      ASSERT_EQ(store.Count(), model.Count()) << where;
      ASSERT_EQ(store.Bytes(), model.Bytes()) << where;
      ASSERT_EQ(store.Room(), model.Room()) << where;
    };
    const auto keep = [&](int key, int number) {
      // Sides of 4 to 8 pixels: pictures of unlike bytes.
      const Image picture = Marked(number, 4 + below(5));
      store.Keep(key, picture);
      model.Keep(key, number, picture.SizeBytes() + kEntry);
    };
    for (int step = 0; step < 1500; ++step) {
      const int key = below(kind.keys);
      const int what = below(100);
      where = std::string(kind.name) + " session " + std::to_string(seed) + " step " + std::to_string(step);
      if (what < 50) {
        const auto found = store.Find(key);
        const std::optional<int> expected = model.Find(key);
        ASSERT_EQ(found != nullptr, expected.has_value()) << where << " key " << key;
        if (found) {
          ASSERT_EQ(NumberOf(*found), *expected) << where;
        }
      } else if (what < 85) {
        keep(key, step);
      } else if (what < 93) {
        store.NextPass();
        model.NextPass();
      } else if (what < 97) {
        // A ceiling below, at or far above what a pass wants.
        const std::size_t most = below(2) ? room * static_cast<std::size_t>(1 + below(8)) : room / 2;
        const std::size_t places = store.Places();
        store.FitRoomToPass(most);
        model.FitRoomToPass(most);
        if (store.Places() < places) ++shrinks;
        ASSERT_LE(store.Places(), std::max<std::size_t>(64, 4 * store.Count() + 3)) << where;
      } else if (what < 99) {
        // A pass that wants many pictures: the next room is larger.
        for (int k = 0; k < 4 * kind.roomPictures; ++k) {
          keep(below(kind.keys), step);
          check();
          if (::testing::Test::HasFatalFailure()) return;
        }
      } else {
        store.Forget();
        model.Forget();
      }
      check();
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Every key the model holds is found with its own picture.
    for (int key = 0; key < kind.keys; ++key) {
      const auto found = store.Find(key);
      const std::optional<int> expected = model.Find(key);
      ASSERT_EQ(found != nullptr, expected.has_value()) << kind.name << " session " << seed << " key " << key;
      if (found) {
        ASSERT_EQ(NumberOf(*found), *expected);
      }
    }
  }
}

int Sessions() {
  const char* count = std::getenv("PENNET_KEPT_SESSIONS");
  return count != nullptr ? std::max(1, std::atoi(count)) : 60;
}

// Few keys in a small room: pictures go and come back at every other step.
// Many keys: passes that want many pictures grow the room and the tables,
// which shrink when a later fit of the room puts most of them out.
const SessionKind kKinds[] = {{"small room", 40, 12}, {"large room", 3000, 60}};

TEST(KeptStore, RandomSessionsKeepAndPutOutAsTheModelDoes) {
  int shrinks = 0;
  for (const SessionKind& kind : kKinds) {
    RunSessions<CollidingHash>(kind, Sessions(), shrinks);
    RunSessions<SpreadHash>(kind, Sessions(), shrinks);
  }
  EXPECT_GT(shrinks, 0) << "no session shrank the store's tables";
}

// The store's tables follow what it keeps: a thousand pictures kept take a
// thousand places; when a pass needs ten and the room shrinks back to the
// twenty it was given, the places shrink to a few times the pictures left,
// which are still found, and the store grows again for new ones.
TEST(KeptStore, ItsTablesGrowAndShrinkWithThePicturesKept) {
  const std::size_t each = Marked(0, 6).SizeBytes() + kEntry;
  Store<SpreadHash> store(20 * each, 64 * 64);
  // A pass wanting a thousand where twenty fit grows the room for them all.
  for (int key = 0; key < 1000; ++key) store.Keep(key, Marked(key, 6));
  EXPECT_EQ(store.Count(), 20u);
  store.FitRoomToPass(std::size_t{1} << 30);
  store.NextPass();
  for (int key = 0; key < 1000; ++key)
    if (!store.Find(key)) store.Keep(key, Marked(key, 6));
  store.FitRoomToPass(std::size_t{1} << 30);
  ASSERT_EQ(store.Count(), 1000u);
  EXPECT_GE(store.Places(), 1000u);
  store.NextPass();
  for (int key = 500; key < 510; ++key) ASSERT_NE(store.Find(key), nullptr);
  store.FitRoomToPass(std::size_t{1} << 30);
  EXPECT_EQ(store.Room(), 20 * each);
  EXPECT_LE(store.Count(), 20u);
  EXPECT_LE(store.Places(), std::max<std::size_t>(64, 4 * store.Count()));
  for (int key = 500; key < 510; ++key) {
    const auto found = store.Find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(NumberOf(*found), key);
  }
  store.NextPass();
  for (int key = 2000; key < 2005; ++key) store.Keep(key, Marked(key, 6));
  for (int key = 2000; key < 2005; ++key) EXPECT_NE(store.Find(key), nullptr) << key;
  store.Forget();
  EXPECT_EQ(store.Places(), 0u);
}

// A copy of a megabyte or more replaced with room for the largest part its
// window shows is made with that room (mapped only as it is used): a
// scroll that grows it to the window's height grows it where it lies, what
// it held kept. A small copy takes no such room.
TEST(KeptStore, ALargeCopyTakesRoomForItsWindowAndGrowsWhereItLies) {
  Store<SpreadHash> store(std::size_t{64} << 20, 4096 * 4096);
  const std::size_t room = static_cast<std::size_t>(Image::PitchFor(1280, 32)) * 1024;
  const Image large = Marked(7, 600);
  store.Replace(1, large, {0, 0, 600, 600}, {0, 0, 600, 600}, room);
  platform::RECT place;
  const std::shared_ptr<Image> taken = store.Take(1, place);
  ASSERT_NE(taken, nullptr);
  EXPECT_GE(taken->CapacityBytes(), room);
  const std::uint8_t* memory = taken->Bits();
  ASSERT_TRUE(taken->ResizeKeepingBytes(600, 1024, room));
  EXPECT_EQ(taken->Bits(), memory) << "grown where it lies";
  EXPECT_EQ(NumberOf(*taken), 7);
  const Image small = Marked(8, 100);
  store.Replace(2, small, {0, 0, 100, 100}, {0, 0, 100, 100}, room);
  const std::shared_ptr<Image> kept = store.Take(2, place);
  ASSERT_NE(kept, nullptr);
  EXPECT_LT(kept->CapacityBytes(), platform::image_detail::kHugePixelBytes);
  EXPECT_EQ(NumberOf(*kept), 8);
}

}  // namespace kept_store_test
