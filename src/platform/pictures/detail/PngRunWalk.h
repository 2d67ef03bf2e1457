#pragma once
// Private to CodecStream: a well-compressed PNG's data run handed to the
// codec as the file holds it (the codec inflates it), a window at a time,
// each once a walk of its deflate stream beside the codec
// (detail/DeflateWalk) has passed it. The codec is handed no window past the
// one where the stream inflates to more than its rows and kSurplusMargin,
// nor past one the walk finds broken: whatever the run holds past its rows
// costs the codec that margin at most. A long walk runs on a kept thread
// beside the reading one (or on the reading thread where none is free,
// before the codec is handed the run), a short one on the reading thread
// at once; it reads each window once and takes
// its digest (detail/KeyedDigest), and the codec's read of a window must
// give that digest: a file that changes while it is read is refused.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/detail/EncodedPicture.h"

namespace platform {
class Helpers;
}

namespace platform::detail {

// What a well-compressed run may inflate to past its rows (some writers
// leave a little more; the codec then says so and reads the rows).
inline constexpr std::int64_t kSurplusMargin = std::int64_t{1} << 20;
// The windows of the run: each is digested (8 bytes held a window).
inline constexpr std::int64_t kPngRunWindow = 4096;

class WalkedPngRun {
 public:
  // `read` reads the file (on the walk's thread too) and outlives this.
  WalkedPngRun(const EncodedReader& read, const PngRun& run);
  ~WalkedPngRun();
  WalkedPngRun(const WalkedPngRun&) = delete;
  WalkedPngRun& operator=(const WalkedPngRun&) = delete;

  // Up to n bytes of the run from `into`; short where the walk stopped
  // short of them or the file changed (Damage says which).
  std::int64_t Read(std::int64_t into, char* out, std::int64_t n);
  const std::string& Damage() const { return damage_; }

  struct Walk;

 private:
  // Whether the walk passed the window (waiting for it, or walking here
  // where no kept thread took the walk).
  bool Passed(std::int64_t window);

  const EncodedReader& read_;
  PngRun run_;
  std::shared_ptr<Walk> walk_;
  std::unique_ptr<Helpers> helpers_;
  bool beside_ = false;  // a kept thread may walk beside the reading one
  std::vector<char> window_;  // the window handed last, and which
  std::int64_t held_ = -1, heldBytes_ = 0;
  std::string damage_;
};

}  // namespace platform::detail
