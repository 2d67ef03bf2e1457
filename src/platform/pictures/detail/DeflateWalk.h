#pragma once
// Private to the picture gate: a zlib stream walked block by block and
// symbol by symbol, counting the bytes it inflates to without making them
// (a literal is a byte, a match its length). Its work is its symbols and
// blocks, not its output: a well-compressed PNG's data is walked in a small
// part of the time the codec takes to inflate it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::detail {

// Hands over up to n of the stream's next bytes; answers the count (0 at
// its end). The walk asks for 4 KiB at a time, and holds no more than that
// and a few bits ahead of where it has walked.
using DeflateSource = std::function<std::size_t(std::uint8_t* out, std::size_t n)>;

struct DeflateWalkEnd {
  enum class Kind {
    kEnded,   // its last block ended, `output` bytes made
    kPast,    // it inflates past the bytes asked for
    kBroken,  // it is cut short or no valid stream (as zlib reads one), or takes more symbols or
              // blocks than the walk is given
  } kind = Kind::kBroken;
  std::int64_t output = 0;
};

// Walks the zlib stream `source` gives (its header, then its blocks) to its
// end, or until it inflates past `most` bytes; gives up past `mostSymbols`
// symbols or `mostBlocks` blocks.
DeflateWalkEnd WalkDeflate(const DeflateSource& source, std::int64_t most, std::int64_t mostSymbols,
                           std::int64_t mostBlocks);

}  // namespace platform::detail
