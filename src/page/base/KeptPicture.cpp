/*
 * Supports the kept-picture stores. It hashes their keys, turns a shrunk small shape's work
 * picture into a coverage of line and fill counts, and paints that coverage back in any colours.
 * It holds the program-wide store objects and a small locked list of shadow column sums, which
 * evicts its oldest entries first. It also reuses a kept picture for a new part of the whole
 * picture: the overlap is copied or shifted in place, and only the uncovered bands are drawn
 * through a PieceDrawer. Coverage must be counted from the same factor it is painted with, and
 * positions are whole-picture pixels throughout.
 */
#include "page/base/KeptPicture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "page/base/ResultCodes.h"

namespace page {
namespace {

// Mixes a value into a hash (the boost combine, 64-bit).
void Mix(std::size_t& hash, std::uint64_t value) {
  hash ^= static_cast<std::size_t>(value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
}

// Equal doubles hash alike: 0 and -0 compare equal.
std::uint64_t DoubleBits(double value) { return value == 0 ? 0 : std::bit_cast<std::uint64_t>(value); }

}  // namespace

// Hashes every field that operator== compares, so equal keys hash alike; the doubles go through
// DoubleBits and the integers are widened to 64 bits before mixing.
std::size_t SKeptPictureKeyHash::operator()(const SKeptPictureKey& k) const {
  std::size_t hash = 0;
  for (const double value : {k.width, k.height, k.angle, k.margin, k.scale}) Mix(hash, DoubleBits(value));
  // The three bools are packed into one value as bits 2, 1 and 0: for example isPart true,
  // vectorOnly false and oneColour true mix in as 0b101 = 5.
  for (const long long value :
       {static_cast<long long>(k.kind), static_cast<long long>(k.cutX), static_cast<long long>(k.cutY),
        static_cast<long long>(k.workWidth), static_cast<long long>(k.workHeight), static_cast<long long>(k.factor),
        static_cast<long long>(k.isPart) << 2 | static_cast<long long>(k.vectorOnly) << 1 |
            static_cast<long long>(k.oneColour),
        static_cast<long long>(k.lineColorMode), static_cast<long long>(k.fillColorMode),
        static_cast<long long>(k.lineWidth), static_cast<long long>(k.lineStyle), static_cast<long long>(k.pathFlags),
        static_cast<long long>(k.arrow)})
    Mix(hash, static_cast<std::uint64_t>(value));
  return hash;
}

namespace {

// A colour's bytes as the drawing puts them into a 32-bit picture (blue,
// green, red, alpha), opaque.
std::array<std::uint8_t, 4> DrawnColourBytes(std::uint32_t colour) {
  // The value's third byte comes first and its low byte third, with alpha forced to 255:
  // 0x00112233 gives {0x11, 0x22, 0x33, 255}.
  return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
          static_cast<std::uint8_t>(colour), 255};
}

// Reads the four bytes in memory order, as CountCoverage reads work pixels with memcpy, so
// comparing the words compares the same byte layout on any byte order.
std::uint32_t CoverageWord(const std::array<std::uint8_t, 4>& bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data(), 4);
  return word;
}

// The shrunk pixel of `lineCount` line and `fillCount` fill work pixels.
std::array<std::uint8_t, 4> PaintedPixel(int lineCount, int fillCount, int area, const std::array<std::uint8_t, 4>& line,
                                    const std::array<std::uint8_t, 4>& fill) {
  std::array<std::uint8_t, 4> out;
  for (std::size_t c = 0; c < 4; ++c)
    out[c] = static_cast<std::uint8_t>((lineCount * line[c] + fillCount * fill[c]) / area);
  return out;
}

// The bound of 15 keeps factor² at most 225, so a count stored in one coverage byte cannot
// overflow.
bool CoverageFitsPicture(const platform::Image& coverage, int factor, const platform::Image& picture) {
  return factor >= 1 && factor <= 15 && !coverage.IsNull() && coverage.Bpp() == 32 && picture.Bpp() == 32 &&
         picture.Width() == coverage.Width() && picture.Height() == coverage.Height();
}

}  // namespace

bool CountCoverage(const platform::Image& work, int factor, std::uint32_t key, std::uint32_t line, std::uint32_t fill,
                   platform::Image& coverage) {
  // The coverage may be smaller than work / factor; work rows and columns beyond coverage × factor
  // are never read.
  if (factor < 1 || factor > 15 || work.IsNull() || work.Bpp() != 32 || coverage.IsNull() || coverage.Bpp() != 32 ||
      coverage.Width() > work.Width() / factor || coverage.Height() > work.Height() / factor)
    return false;
  // The key as the shrink reads it (a grey: its byte order does not matter).
  const std::uint32_t keyWord = CoverageWord(DrawnColourBytes(key)), opaque = CoverageWord({0, 0, 0, 255});
  const std::uint32_t lineWord = CoverageWord(DrawnColourBytes(line)), fillWord = CoverageWord(DrawnColourBytes(fill));
  for (int y = 0; y < coverage.Height(); ++y) {
    std::uint8_t* out = coverage.Row(y);
    for (int x = 0; x < coverage.Width(); ++x, out += 4) {
      int lines = 0, fills = 0;
      for (int k = 0; k < factor; ++k) {
        const std::uint8_t* p = work.Row(y * factor + k) + static_cast<std::ptrdiff_t>(x) * factor * 4;
        for (int i = 0; i < factor; ++i, p += 4) {
          std::uint32_t word;
          std::memcpy(&word, p, 4);
          // The work pixel's alpha byte is forced opaque before comparing, so only its colour
          // bytes decide, matching the opaque words built above.
          word |= opaque;
          // Line is tested first: when line and fill (or line and key) share a colour, such pixels
          // count as line.
          if (word == lineWord)
            ++lines;
          else if (word == fillWord)
            ++fills;
          else if (word != keyWord)
            return false;
        }
      }
      // In memory order, byte 0 holds the line count and byte 1 the fill count; bytes 2 and 3 are
      // zeroed.
      out[0] = static_cast<std::uint8_t>(lines), out[1] = static_cast<std::uint8_t>(fills), out[2] = out[3] = 0;
    }
  }
  return true;
}

bool PaintCoverage(const platform::Image& coverage, int factor, std::uint32_t line, std::uint32_t fill,
                   platform::Image& picture) {
  if (!CoverageFitsPicture(coverage, factor, picture)) return false;
  const auto lineBytes = DrawnColourBytes(line), fillBytes = DrawnColourBytes(fill);
  const int area = factor * factor;
  for (int y = 0; y < coverage.Height(); ++y) {
    const std::uint8_t* in = coverage.Row(y);
    std::uint8_t* out = picture.Row(y);
    for (int x = 0; x < coverage.Width(); ++x, in += 4, out += 4) {
      // A pixel wholly outside, wholly line or wholly fill (most pixels of
      // a small shape) needs no division: the sum over its work pixels is
      // the colour times their number.
      if (in[0] == 0 && in[1] == 0) {
        // With no line or fill pixels, every channel of PaintedPixel would be 0, so zeroing gives
        // the same bytes.
        std::memset(out, 0, 4);
      } else if (in[0] == area) {
        // A full line count gives area × line / area, which is exactly the line colour with alpha
        // 255; the same holds for fill below.
        std::memcpy(out, lineBytes.data(), 4);
      } else if (in[1] == area) {
        std::memcpy(out, fillBytes.data(), 4);
      } else {
        const auto pixel = PaintedPixel(in[0], in[1], area, lineBytes, fillBytes);
        std::memcpy(out, pixel.data(), 4);
      }
    }
  }
  return true;
}

bool CoveragePaints(const platform::Image& coverage, int factor, std::uint32_t line, std::uint32_t fill,
                    const platform::Image& picture) {
  // Always uses PaintedPixel; because PaintCoverage's shortcuts give identical bytes, any picture
  // that PaintCoverage painted compares equal here.
  if (!CoverageFitsPicture(coverage, factor, picture)) return false;
  const auto lineBytes = DrawnColourBytes(line), fillBytes = DrawnColourBytes(fill);
  const int area = factor * factor;
  for (int y = 0; y < coverage.Height(); ++y) {
    const std::uint8_t* in = coverage.Row(y);
    const std::uint8_t* out = picture.Row(y);
    for (int x = 0; x < coverage.Width(); ++x, in += 4, out += 4)
      if (std::memcmp(PaintedPixel(in[0], in[1], area, lineBytes, fillBytes).data(), out, 4) != 0) return false;
  }
  return true;
}

// A function-local static, so it is built once on first use, and that first use is thread-safe in
// C++11 and later.
SKeptPictures& SKeptPictures::Shared() {
  static SKeptPictures shared;
  return shared;
}

// Outline points are packed with x in the high 32 bits and y in the low ones, so (1, 2) and (2, 1)
// mix differently.
std::size_t SKeptEffectKeyHash::operator()(const SKeptEffectKey& k) const {
  std::size_t hash = 0;
  Mix(hash, k.object);
  for (const double value : {k.width, k.height, k.angle, k.margin, k.scale, k.zoom}) Mix(hash, DoubleBits(value));
  for (const int value : k.values) Mix(hash, static_cast<std::uint64_t>(value));
  Mix(hash, std::hash<std::string>{}(k.record));
  for (const platform::POINT& p : k.outline)
    Mix(hash, static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32 | static_cast<std::uint32_t>(p.y));
  for (const int value : {k.whole.left, k.whole.top, k.whole.right, k.whole.bottom})
    Mix(hash, static_cast<std::uint64_t>(value));
  for (const int value : {k.kind, k.outlineCount, k.strokeWidth, k.factor, k.mode, static_cast<int>(k.vectorOnly)})
    Mix(hash, static_cast<std::uint64_t>(value));
  return hash;
}

SKeptEffectPictures& SKeptEffectPictures::Shared() {
  static SKeptEffectPictures shared;
  return shared;
}

// The hash is worked out before the lock is taken, so contended threads wait only for the search.
imaging::ShadowSums SKeptShadowSums::Take(const SKeptEffectKey& key) {
  const std::size_t hash = SKeptEffectKeyHash{}(key);
  imaging::ShadowSums taken;
  {
    const std::lock_guard lock(mutex_);
    const auto at = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.hash == hash && e.key == key; });
    if (at == entries_.end()) return taken;
    // The sums are moved out and their entry erased: the caller owns them, and a second Take for
    // the key finds nothing until Keep is called again.
    taken = std::move(at->sums);
    bytes_ -= at->bytes;
    entries_.erase(at);
  }
  return taken;
}

void SKeptShadowSums::Keep(const SKeptEffectKey& key, imaging::ShadowSums sums) {
  const std::size_t bytes = sums.Bytes() + sizeof(Entry) + key.outline.size() * sizeof(platform::POINT) +
                            key.record.size();
  // These early returns leave any entry already kept for the key in place.
  if (sums.Empty() || bytes > kAllBytes) return;
  const std::size_t hash = SKeptEffectKeyHash{}(key);
  // Declared before the lock guard, so it is destroyed after the lock is released, and the evicted
  // sums are freed outside the lock.
  std::vector<Entry> gone;  // let go of outside the lock
  const std::lock_guard lock(mutex_);
  // Recorded even when the entry then fails to be kept.
  lastRowsSummed_ = sums.RowsSummed();
  try {
    for (auto at = entries_.begin(); at != entries_.end(); ++at)
      if (at->hash == hash && at->key == key) {
        bytes_ -= at->bytes;
        gone.push_back(std::move(*at));
        entries_.erase(at);
        break;
      }
    // The front holds the oldest entry; entries go from there until fewer than kMostCount remain
    // and the new bytes fit in kAllBytes.
    while (!entries_.empty() && (entries_.size() >= kMostCount || bytes_ + bytes > kAllBytes)) {
      bytes_ -= entries_.front().bytes;
      gone.push_back(std::move(entries_.front()));
      entries_.erase(entries_.begin());
    }
    entries_.push_back({key, hash, std::move(sums), bytes});
    bytes_ += bytes;
  } catch (const std::bad_alloc&) {
  }
}

// Swapping into a local that outlives the lock frees the entries after the lock is released.
void SKeptShadowSums::Forget() {
  std::vector<Entry> gone;
  const std::lock_guard lock(mutex_);
  gone.swap(entries_);
  bytes_ = 0;
}

std::size_t SKeptShadowSums::Count() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

int SKeptShadowSums::LastRowsSummed() const {
  const std::lock_guard lock(mutex_);
  return lastRowsSummed_;
}

std::size_t SKeptShadowSums::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

SKeptShadowSums& SKeptShadowSums::Shared() {
  static SKeptShadowSums shared;
  return shared;
}

std::size_t SKeptFigureKeyHash::operator()(const SKeptFigureKey& k) const {
  std::size_t hash = 0;
  Mix(hash, k.picture);
  Mix(hash, k.serial);
  for (const int value : {k.into.left, k.into.top, k.into.right, k.into.bottom, static_cast<int>(k.whole.cx),
                          static_cast<int>(k.whole.cy)})
    Mix(hash, static_cast<std::uint64_t>(value));
  return hash;
}

SKeptFigureParts& SKeptFigureParts::Shared() {
  // Never destroyed: shapes let their parts go from it as they go, however
  // late in the program's end (a page the program's globals hold).
  static SKeptFigureParts* const shared = new SKeptFigureParts;
  return *shared;
}

namespace {

// Copies the pixels of `from`, which lies at `at` in the whole picture,
// into `to` (of the same depth), which lies at `toAt`, inside `common` (in
// both).
void CopyPiece(const platform::Image& from, platform::POINT at, platform::Image& to, platform::POINT toAt,
               const platform::RECT& common) {
  // Rows are mapped through whole-picture coordinates: with `from` at (10, 20) and common.top 25,
  // the first row copied is row 5 of `from`.
  const int bytes = from.Bpp() / 8;
  for (int y = common.top; y < common.bottom; ++y)
    std::memcpy(to.Row(y - toAt.y) + static_cast<std::ptrdiff_t>(common.left - toAt.x) * bytes,
                from.Row(y - at.y) + static_cast<std::ptrdiff_t>(common.left - at.x) * bytes,
                static_cast<std::size_t>(common.Width()) * bytes);
}

}  // namespace

void CopyCommonPart(const platform::Image& from, const platform::RECT& fromPlace, platform::Image& to,
                    const platform::RECT& toPlace) {
  // The intersection of the two places; when it is empty, or the depths differ, nothing is copied.
  const platform::RECT common{std::max(fromPlace.left, toPlace.left), std::max(fromPlace.top, toPlace.top),
                              std::min(fromPlace.right, toPlace.right), std::min(fromPlace.bottom, toPlace.bottom)};
  if (common.IsEmpty() || from.Bpp() != to.Bpp()) return;
  CopyPiece(from, {fromPlace.left, fromPlace.top}, to, {toPlace.left, toPlace.top}, common);
}

namespace {

// Draws what of `part` lies outside `common` (the rows above and below it,
// and its rows' pixels left and right of it) into `into`, which lies at
// `part`, a piece at a time by way of `pieceWork`.
int DrawRest(const platform::RECT& common, const platform::RECT& part, platform::Image& into,
             platform::Image& pieceWork, const PieceDrawer& draw) {
  // The top and bottom bands span the whole width, and the side bands only common's rows, so no
  // pixel is drawn twice. Example: part {0,0,100,100} with common {0,30,100,100} leaves only the
  // top band {0,0,100,30}.
  const platform::RECT rest[4] = {{part.left, part.top, part.right, common.top},
                                  {part.left, common.bottom, part.right, part.bottom},
                                  {part.left, common.top, common.left, common.bottom},
                                  {common.right, common.top, part.right, common.bottom}};
  for (const platform::RECT& r : rest) {
    if (r.IsEmpty()) continue;
    // pieceWork's memory is reused from one band to the next; it is made with no alpha for 8-bit
    // pictures.
    if (!pieceWork.CreateReusing(r.Width(), r.Height(), into.Bpp(), {.hasAlpha = into.Bpp() == 32, .zero = false}))
      return kResultNoMemory;
    // The first negative result ends the drawing; bands already copied into `into` stay.
    if (const int rc = draw(r, pieceWork); rc < 0) return rc;
    CopyPiece(pieceWork, {r.left, r.top}, into, {part.left, part.top}, r);
  }
  return kResultOk;
}

platform::RECT Common(const platform::RECT& a, const platform::RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

int DrawByWayOfKept(const platform::Image* kept, const platform::RECT& keptPlace, const platform::RECT& part,
                    platform::Image& into, platform::Image& pieceWork, const PieceDrawer& draw) {
  const platform::RECT common = Common(part, keptPlace);
  // Any mismatch of depth or size, or a missing kept picture, falls back to drawing the whole
  // part.
  const bool fits = kept != nullptr && kept->Bpp() == into.Bpp() && (into.Bpp() == 32 || into.Bpp() == 8) &&
                    kept->Width() == keptPlace.Width() && kept->Height() == keptPlace.Height() &&
                    into.Width() == part.Width() && into.Height() == part.Height();
  if (!fits || common.IsEmpty()) return draw(part, into);
  CopyPiece(*kept, {keptPlace.left, keptPlace.top}, into, {part.left, part.top}, common);
  return DrawRest(common, part, into, pieceWork, draw);
}

std::size_t LargestPartBytes(platform::SIZE whole, platform::SIZE window, int bpp) {
  // The part a window shows is bounded by both sizes in each direction: a whole of 5000×300 in a
  // 1920×1080 window gives 1920 × 300 pixels, costed at PitchFor's row bytes.
  const int width = std::min(whole.cx, window.cx), height = std::min(whole.cy, window.cy);
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(platform::Image::PitchFor(width, bpp)) * static_cast<std::size_t>(height);
}

int ShiftKeptInPlace(platform::Image& picture, const platform::RECT& keptPlace, const platform::RECT& part,
                     platform::Image& pieceWork, const PieceDrawer& draw, std::size_t roomBytes) {
  // A wrong depth or size, or an empty part, also answers kResultNoMemory.
  if ((picture.Bpp() != 32 && picture.Bpp() != 8) || picture.Width() != keptPlace.Width() ||
      picture.Height() != keptPlace.Height() || part.IsEmpty())
    return kResultNoMemory;
  const platform::RECT common = Common(part, keptPlace);
  // A scroll up or down: the rows that stay stay where they lie, the top
  // row moved past those dropped or back over those kept before it.
  const int down = part.top - keptPlace.top;
  // Moving up needs that many rows of memory before the top row: with keptPlace.top 100 and
  // part.top 80, down is -20 and RowsBefore must be at least 20.
  if (part.left == keptPlace.left && part.right == keptPlace.right && !common.IsEmpty() &&
      (down >= 0 || picture.RowsBefore() >= static_cast<std::size_t>(-down))) {
    // roomBytes lets the block grow beyond the new size, so later scrolls can move within it.
    if (!picture.MoveTopRow(down) || !picture.ResizeKeepingBytes(part.Width(), part.Height(), roomBytes))
      return kResultNoMemory;
    return DrawRest(common, part, picture, pieceWork, draw);
  }
  const int bytes = picture.Bpp() / 8;
  const auto oldPitch = static_cast<std::ptrdiff_t>(picture.Pitch());
  const std::size_t oldBytes = picture.SizeBytes();
  // Grown first, so that both layouts lie in its memory while it moves.
  if (static_cast<std::size_t>(platform::Image::PitchFor(part.Width(), picture.Bpp())) * part.Height() > oldBytes &&
      !picture.ResizeKeepingBytes(part.Width(), part.Height(), roomBytes))
    return kResultNoMemory;
  const auto newPitch = static_cast<std::ptrdiff_t>(platform::Image::PitchFor(part.Width(), picture.Bpp()));
  if (!common.IsEmpty()) {
    std::uint8_t* const base = picture.Bits();
    const std::ptrdiff_t fromX = static_cast<std::ptrdiff_t>(common.left - keptPlace.left) * bytes;
    const std::ptrdiff_t toX = static_cast<std::ptrdiff_t>(common.left - part.left) * bytes;
    const std::size_t length = static_cast<std::size_t>(common.Width()) * bytes;
    // Byte offsets of row y's common pixels in the old layout (old pitch) and the new one (new
    // pitch), both measured from the same base.
    const auto from = [&](int y) { return (y - keptPlace.top) * oldPitch + fromX; };
    const auto to = [&](int y) { return (y - part.top) * newPitch + toX; };
    // Rows moving to later bytes go first, from the last, then those
    // moving to earlier bytes from the first: rows lie in order in both
    // layouts, so no row is written over before it is moved (memmove
    // takes care of a row over itself).
    for (int y = common.bottom - 1; y >= common.top; --y)
      if (to(y) > from(y)) std::memmove(base + to(y), base + from(y), length);
    for (int y = common.top; y < common.bottom; ++y)
      if (to(y) < from(y)) std::memmove(base + to(y), base + from(y), length);
  }
  // Sets the final size after the move; when the picture grew above, it already has this size.
  if (!picture.ResizeKeepingBytes(part.Width(), part.Height())) return kResultNoMemory;
  // With nothing in common, the whole part is drawn into the resized picture.
  if (common.IsEmpty()) return draw(part, picture);
  return DrawRest(common, part, picture, pieceWork, draw);
}

// Clears all four shared stores; each KeptStore's room goes back to the bytes it was made with.
void ForgetKeptPictures() {
  SKeptPictures::Shared().Forget();
  SKeptEffectPictures::Shared().Forget();
  SKeptShadowSums::Shared().Forget();
  SKeptFigureParts::Shared().Forget();
}

}  // namespace page
