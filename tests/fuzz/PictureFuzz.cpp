// Pictures of the four formats (PNG, JPEG, GIF, BMP) through the gate and
// the system's decoders, read as every way in reads them: as they are and
// as the 32-bit picture a page keeps. For each input: the gate's verdict
// holds (what it finds no picture or damaged is refused with nothing let
// through to decoding, a picture read has the size it found); both reads
// give the same colours; and what each read holds at its peak is within
// what the gate charged for it. Pictures charged more than kMostCharged
// are only slow: they are not decoded here.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/HeadlessApplication.h"
#include "platform/process/Memory.h"
#include "support/ResidentPeak.h"

#if defined(__SANITIZE_ADDRESS__)
#define PICTURE_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PICTURE_FUZZ_SANITIZED 1
#endif
#endif
#ifdef PICTURE_FUZZ_SANITIZED
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC's runtime has the allocator's hooks but not clang's header for them.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif
#endif

namespace {

using platform::ImageReadFailure;
using platform::detail::PictureFormat;

constexpr std::int64_t kMostCharged = std::int64_t{64} << 20;

// What a read holds at its peak beyond where it started. Under a sanitizer
// every block comes from its heap, whose hooks count them (to the byte: a
// megabyte is room for the codec's own small tables); otherwise the kernel
// counts the process (its pages first touched and its rounding too).
#ifdef PICTURE_FUZZ_SANITIZED
std::atomic<std::int64_t> heapHeld{0}, heapPeak{0};

void Taken(const volatile void*, std::size_t bytes) {
  const std::int64_t held = heapHeld.fetch_add(static_cast<std::int64_t>(bytes)) + static_cast<std::int64_t>(bytes);
  for (std::int64_t peak = heapPeak.load(); held > peak && !heapPeak.compare_exchange_weak(peak, held);) {
  }
}
void Given(const volatile void* block) {
  heapHeld.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(block)));
}

class PeakMeter {
 public:
  static constexpr std::int64_t kSlack = std::int64_t{1} << 20;
  PeakMeter() : start_(heapHeld.load()) { heapPeak.store(start_); }
  bool Started() const { return true; }
  std::int64_t Bytes() const { return heapPeak.load() - start_; }

 private:
  std::int64_t start_;
};
#else
class PeakMeter {
 public:
  static constexpr std::int64_t kSlack = std::int64_t{4} << 20;
  // Whether the kernel's peak started again from here.
  bool Started() const { return started_; }
  std::int64_t Bytes() const { return rise_.Bytes(); }

 private:
  testsupport::ResidentRise rise_;
  bool started_ = rise_.Started();
};
#endif

bool Ready() {
  if (!platform::MakeHeadlessApplication()) std::abort();
  // As the program runs once its 3D side has started.
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
#ifdef PICTURE_FUZZ_SANITIZED
  __sanitizer_install_malloc_and_free_hooks(Taken, Given);
#endif
  return true;
}

void Require(bool holds, const char* what, const std::string& more = {}) {
  if (holds) return;
  std::fprintf(stderr, "pictures: %s %s\n", what, more.c_str());
  std::abort();
}

struct Read {
  bool read = false;
  ImageReadFailure failure = ImageReadFailure::kNone;
  std::int64_t admitted = 0;
  platform::Image image;
};

// One read, its peak held to what the gate charged for it.
Read ReadMeasured(const std::string& bytes, bool trueColour) {
  Read result;
  std::string error;
  const PeakMeter meter;
  const std::int64_t before = platform::ImageBytesAdmitted();
  result.read = trueColour ? platform::LoadImageBytesTrueColour(bytes, result.image, &error, &result.failure,
                                                                platform::kMaxImageBytes)
                           : platform::LoadImageBytes(bytes, result.image, &error, &result.failure,
                                                      platform::kMaxImageBytes);
  result.admitted = platform::ImageBytesAdmitted() - before;
  if (meter.Started())
    Require(meter.Bytes() <= result.admitted + PeakMeter::kSlack, "a read held more than it was charged:",
            std::to_string(meter.Bytes()) + " against " + std::to_string(result.admitted) + " (" + error + ")");
  return result;
}

// Whether the two pictures show the same colours (and the same alpha where
// both have it); a wholly clear pixel's colour shows nowhere.
bool SameColours(const platform::Image& asItIs, const platform::Image& trueColour) {
  for (int y = 0; y < asItIs.Height(); ++y)
    for (int x = 0; x < asItIs.Width(); ++x) {
      const platform::Bgra a = asItIs.GetBgra(x, y), b = trueColour.GetBgra(x, y);
      const bool alpha = asItIs.HasAlpha() && trueColour.HasAlpha();
      if (alpha && a.a != b.a) return false;
      if ((!alpha || a.a != 0) && (a.r != b.r || a.g != b.g || a.b != b.b)) return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Ready();
  (void)ready;
  fuzzsupport::InputAccepted() = false;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const platform::detail::EncodedPicture gate = gateprobe::Gate(bytes);
  int width = 0, height = 0;
  std::int64_t charged = 0;
  if (platform::ReadImageDecodeCost(bytes, width, height, charged) && charged > kMostCharged) return 0;
  // Once unmeasured: the decoder's plugin loaded and its pages touched.
  platform::Image first;
  platform::LoadImageBytes(bytes, first, nullptr, nullptr, platform::kMaxImageBytes);
  const Read asItIs = ReadMeasured(bytes, false), trueColour = ReadMeasured(bytes, true);
  for (const Read* read : {&asItIs, &trueColour}) {
    if (gate.format == PictureFormat::kNone)
      Require(!read->read && read->failure == ImageReadFailure::kUnreadable && read->admitted == 0,
              "what the gate found no picture was let through");
    if (!gate.damage.empty())
      Require(!read->read && read->admitted == 0, "a picture the gate found damaged was let through:", gate.damage);
    if (read->read)
      Require(read->image.Width() == gate.width && read->image.Height() == gate.height,
              "a picture read has another size than the gate found");
  }
  if (!asItIs.read || !trueColour.read) return 0;
  Require(SameColours(asItIs.image, trueColour.image), "the two reads give other colours");
  fuzzsupport::InputAccepted() = true;
  return 0;
}
