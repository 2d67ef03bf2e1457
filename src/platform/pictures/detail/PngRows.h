#pragma once
// Private to the picture gate and CodecStream: a PNG's rows as the codec is
// given them. The gate never hands the codec the file's data run: it is
// inflated here, as the codec reads, and handed over as the rows stored
// (a zlib stream of stored blocks, in data chunks of our own framing, each
// with its check sum), ending exactly where the rows end. Whatever the run
// holds past its rows is never inflated, and whatever the file does while it
// is read, the codec is handed the rows the header the gate judged makes and
// not a byte more: data that cannot make them (a stream that ends or breaks
// first, a chunk whose check sum is wrong or that is no data chunk) is
// damage, and the codec is handed nothing more.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/detail/EncodedPicture.h"

namespace platform::detail {

// The bytes the codec is handed for rows of that many bytes.
std::int64_t GivenPngRowsLength(std::int64_t rowBytes);

class GivenPngRows {
 public:
  // `read` reads the file (and outlives this); `run` is the gate's.
  GivenPngRows(const EncodedReader& read, const PngRun& run);
  ~GivenPngRows();
  GivenPngRows(const GivenPngRows&) = delete;
  GivenPngRows& operator=(const GivenPngRows&) = delete;

  // Up to n of the bytes handed over, from `at`; answers the count (short
  // only at their end, or where the data is damaged).
  std::int64_t Read(std::int64_t at, char* out, std::int64_t n);
  // Why the rows could not be made; empty while they can.
  const std::string& Damage() const { return damage_; }

 private:
  class Inflater;
  // Block k's payload (and its chunk's check sum) made; false on damage.
  bool Make(std::int64_t block);
  std::int64_t Blocks() const;

  const EncodedReader& read_;
  PngRun run_;
  std::unique_ptr<Inflater> inflater_;
  std::int64_t made_ = -1;  // the block whose payload is held
  std::vector<char> payload_;
  std::uint32_t payloadCrc_ = 0;  // its chunk's check sum
  std::uint32_t adler_ = 1;       // the rows' check sum up to the block held
  std::string damage_;
};

}  // namespace platform::detail
