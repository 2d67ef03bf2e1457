// What the gate judged is what every way in decodes. A picture file
// rewritten in place while it is read (its header flipping between a small
// and a large size, its data serving both) costs each read no more than the
// gate charged for the size it judged, whichever size each read meets. A
// PNG whose data goes on past its rows with gigabytes of zeros (a few
// megabytes deflated) is read at every way in at once with its pixels: its
// surplus is never inflated.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "PictureDoorSupport.h"
#include "platform/pictures/ImageCodec.h"
#include "support/PictureTraps.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

using pagetest::Door;

// Rewrites `size` bytes at `at` of a file in place, again and again, with
// one of two contents in turn, until it is destroyed.
class InPlaceRewriter {
 public:
  InPlaceRewriter(const std::string& path, std::int64_t at, std::string first, std::string second)
      : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    thread_ = std::thread([this, at, first = std::move(first), second = std::move(second)] {
      for (bool which = false; !stop_.load(); which = !which) {
        const std::string& bytes = which ? second : first;
        if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) < 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  ~InPlaceRewriter() {
    stop_.store(true);
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  InPlaceRewriter(const InPlaceRewriter&) = delete;
  InPlaceRewriter& operator=(const InPlaceRewriter&) = delete;

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Where the picture's bytes lie in the file a way in reads (a page or a
// package stores them as they stand).
std::int64_t PlaceOfPicture(const std::string& path, const std::string& picture) {
  const std::string file = testsupport::ReadText(path);
  const std::size_t at = file.find(picture.substr(0, 64));
  EXPECT_NE(at, std::string::npos) << path;
  return at == std::string::npos ? 0 : static_cast<std::int64_t>(at);
}

// What the kernel counts of a read beyond the same way's honest read: the
// counting's rounding, and a way's own small tables.
constexpr std::int64_t kChargeSlack = std::int64_t{4} << 20;
constexpr int kRewrittenReads = 30;

// What one read through a way in holds at its peak, as the kernel counts
// it (-1 where it cannot), and what came of it.
struct Measured {
  pagetest::Outcome outcome;
  std::int64_t peak = -1;
};
Measured MeasuredRead(const pagetest::DoorInput& input) {
  const testsupport::ResidentRise rise;
  const bool measured = testsupport::kResidentPeakIsTheProgramsOwn && rise.Started();
  Measured result;
  result.outcome = pagetest::TakeThrough(input);
  if (measured) result.peak = rise.Bytes();
  return result;
}

// Each read, whichever size it meets, holds what an honest read of the size
// the gate judged holds through that way (the gate's charge for it, and
// what the way itself makes of the picture read), or less where it is
// refused: never a picture of the other size.
TEST(PictureJudgedAtEveryDoor, AFileRewrittenInPlaceWhileItIsReadCostsEachReadWhatItsChargedSizeCosts) {
  testsupport::TempDir dir;
  constexpr int kSmall = 96, kLarge = 2000;
  // The zero rows of the large picture: the small one's rows come first.
  const std::string png = testsupport::PngOfZeroRows(kSmall, kSmall, kLarge, kLarge);
  const std::string small = testsupport::PngSizeBytes(kSmall, kSmall), large = testsupport::PngSizeBytes(kLarge, kLarge);
  const std::string largePng = std::string(png).replace(testsupport::kPngSizeAt, large.size(), large);
  for (const Door door : pagetest::kDoors) {
    SCOPED_TRACE(pagetest::DoorName(door));
    // Each size read honestly first, the way's own first costs paid.
    const pagetest::DoorInput honestLarge = pagetest::PrepareDoor(door, largePng, "png", "image/png", dir);
    ASSERT_TRUE(pagetest::TakeThrough(honestLarge).read);
    const Measured largeCost = MeasuredRead(honestLarge);
    pagetest::DoorInput input = pagetest::PrepareDoor(door, png, "png", "image/png", dir);
    ASSERT_TRUE(pagetest::TakeThrough(input).read);
    const Measured smallCost = MeasuredRead(input);
    ASSERT_TRUE(largeCost.outcome.read && smallCost.outcome.read);
    // Pasted bytes are taken from the file as it is at each paste.
    const std::string file = door == Door::kPaste ? dir / "pasted.png" : input.path;
    if (door == Door::kPaste) testsupport::WriteText(file, png);
    const InPlaceRewriter rewriter(file, PlaceOfPicture(file, png) + static_cast<std::int64_t>(testsupport::kPngSizeAt),
                                   large, small);
    int read = 0, readLarge = 0;
    for (int i = 0; i < kRewrittenReads; ++i) {
      if (door == Door::kPaste) input.clipboard = testsupport::ReadText(file);
      const Measured got = MeasuredRead(input);
      const bool judgedLarge = got.outcome.admitted >= platform::TrueColourBytes(kLarge, kLarge);
      read += got.outcome.read;
      readLarge += got.outcome.read && judgedLarge;
      const Measured& honest = judgedLarge ? largeCost : smallCost;
      if (got.peak >= 0 && honest.peak >= 0) {
        EXPECT_LE(got.peak, honest.peak + kChargeSlack)
            << "bytes at the peak of read " << i << ", admitted " << got.outcome.admitted;
      }
      // A picture kept is one of the size charged.
      if (got.outcome.read && door != Door::kFileTab) {
        EXPECT_EQ(got.outcome.pixels.size(), honest.outcome.pixels.size()) << "read " << i;
      }
    }
    RecordProperty(std::string(pagetest::DoorName(door)) + " read", read);
    RecordProperty(std::string(pagetest::DoorName(door)) + " read large", readLarge);
  }
}

// The processor time of the process (every thread), in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(PictureJudgedAtEveryDoor, PngsWhoseDataGoesOnPastTheirRowsAreReadAtOnce) {
  testsupport::TempDir dir;
  for (const int side : {64, 2048}) {
    const std::string plain = testsupport::PngWithSurplus(side, side, 0);
    for (const Door door : pagetest::kDoors) {
      SCOPED_TRACE(std::string(pagetest::DoorName(door)) + ", " + std::to_string(side) + " x " + std::to_string(side));
      const pagetest::DoorInput plainInput = pagetest::PrepareDoor(door, plain, "png", "image/png", dir);
      ASSERT_TRUE(pagetest::TakeThrough(plainInput).read) << "the way's own first costs paid";
      const double start = ProcessCpuSeconds();
      const pagetest::Outcome expected = pagetest::TakeThrough(plainInput);
      const double plainSeconds = ProcessCpuSeconds() - start;
      ASSERT_TRUE(expected.read);
      for (const std::int64_t quarters : {1, 4, 16}) {
        SCOPED_TRACE(std::to_string(quarters) + " quarters of a GiB of zeros");
        // Read with its pixels, at the cost of the picture without them.
        const pagetest::DoorInput input = pagetest::PrepareDoor(
            door, testsupport::PngWithSurplus(side, side, quarters << 28), "png", "image/png", dir);
        const double before = ProcessCpuSeconds();
        const pagetest::Outcome got = pagetest::TakeThrough(input);
        const double seconds = ProcessCpuSeconds() - before;
        EXPECT_TRUE(got.read);
        EXPECT_TRUE(got.pixels == expected.pixels);
        EXPECT_LT(seconds, 4 * plainSeconds + 0.5) << "seconds, against " << plainSeconds << " without the zeros";
      }
    }
  }
}

}  // namespace
