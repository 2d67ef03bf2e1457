#pragma once
// The engine's buffered stream for its binary records. Every multi-byte
// number is stored most significant byte first: integers as 4-byte two's
// complement, doubles as 8-byte IEEE binary64, matrices as their 16 doubles
// in row order (the flag is not stored), names in fixed 256-byte fields.
// Reads and writes pass through 12000-byte buffers held inside the object;
// transfers of 12000 bytes or more go straight to the file. A stream on
// bytes in memory reads them where they lie, 12000 bytes at a time, rather
// than copy them into its buffer.
//
// Reading past the end of the file is not silent: the missing bytes read as
// zero and the stream remembers it (HasReadPastEnd), so a record reader can
// fail a truncated file instead of decoding stale bytes. Readers check the
// sizes they read with HasBytes before they trust them. A stream on bytes
// made as they are read (a package member inflated as the reader asks)
// makes only what the records ask for: what follows them costs nothing.
//
// Nor is a damaged number: every double read through the stream (singly, in
// rows, as points or matrices) must be finite and no larger in size than
// kMaxStoredMagnitude, far beyond any scene, pose or camera a person makes.
// Any other value is kept as read but the stream remembers it
// (HasReadBadNumber), and the record checks (EngCheckNotTruncated) fail the
// record as damaged, so a NaN or 1e300 never reaches a joint or a vertex.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/EngGeometry.h"
#include "platform/files/File.h"

namespace platform {
class WriteBehind;
}

namespace engine {

// Codes answered by QFile::DetectFileKind.
enum EngFileKind : int {
  kFileKindUnknown = 0,
  kFileKindLwoOld = 3,       // LightWave object, older form
  kFileKindTextModel = 4,    // the modelling program's text model ("CRVD4")
  kFileKindDxf = 5,
  kFileKindNativeScene = 7,  // a scene file this engine reads
  kFileKindObj = 19,
  kFileKindNativeOther = 22,  // a native file of a kind this engine does not read
  kFileKindZ4w = 29,
  kFileKindZ4v = 30,
  kFileKindLwo2 = 31,
  kFileKindZ4e = 32,
  kFileKindZ4m = 38,
};

class QFile : public platform::File {
 public:
  static constexpr int kBufferSize = 12000;
  static constexpr int kNameSize = 256;
  static constexpr int kPreambleSize = 128;

  // Opens the file; throws platform::FileError when it cannot be opened.
  QFile(const std::string& path, Mode mode);
  // A stream reading bytes in memory as the file at `path` (named in
  // messages); the caller keeps them alive while the stream is used.
  QFile(std::string_view bytes, const std::string& path);
  // A stream reading the source's bytes as the records ask for them.
  QFile(std::unique_ptr<platform::FileSource> source, const std::string& path);
  // A stream writing into the sink (a member of a package, deflated on its
  // way in), which the caller keeps alive while the stream is used.
  QFile(platform::FileSink& sink, const std::string& path);
  // A stream on no file that gathers what is written in the caller's block
  // (at most `capacity` bytes, below 2 GiB): records encoded apart, to be
  // written to a file later in their order. Writing more throws
  // platform::FileError, as writing to a closed file does.
  QFile(unsigned char* block, std::size_t capacity);
  // Does not flush: writers call FlushAndClose, and buffered bytes of a
  // stream destroyed without it are lost.
  ~QFile() override = default;

  // ---- reading through the buffer ----------------------------------------
  // Copies the next n bytes; bytes past the end of the file read as zero and
  // set the read-past-end state.
  void Read(void* destination, std::size_t n) {
    if (n == 0) return;  // an empty destination may be null
    if (readPos_ + n < static_cast<std::size_t>(readFill_)) {
      std::memcpy(destination, readData_ + readPos_, n);
      readPos_ += static_cast<int>(n);
      return;
    }
    ReadThroughRefill(static_cast<unsigned char*>(destination), n);
  }
  // Numbers are decoded straight from the buffer while they lie inside it;
  // only a number that crosses a refill goes the long way.
  void ReadInt(std::int32_t& value) {
    if (readPos_ + 4 < readFill_) {
      value = static_cast<std::int32_t>(LoadBig32(readData_ + readPos_));
      readPos_ += 4;
      return;
    }
    unsigned char b[4];
    ReadThroughRefill(b, 4);
    value = static_cast<std::int32_t>(LoadBig32(b));
  }
  void ReadDouble(double& value) {
    if (readPos_ + 8 < readFill_) {
      value = NoteNumber(LoadBigDouble(readData_ + readPos_));
      readPos_ += 8;
      return;
    }
    ReadDoubles(&value, 1);
  }
  // n doubles in a row.
  void ReadDoubles(double* values, std::size_t n) {
    if (readPos_ + 8 * n < static_cast<std::size_t>(readFill_)) {
      const unsigned char* b = readData_ + readPos_;
      for (std::size_t i = 0; i < n; ++i) values[i] = NoteNumber(LoadBigDouble(b + 8 * i));
      readPos_ += static_cast<int>(8 * n);
      return;
    }
    ReadDoublesInChunks(values, n);
  }
  // n integers in a row: a record's fields decoded in one go.
  void ReadInts(std::int32_t* values, std::size_t n) {
    const std::size_t size = 4 * n;
    if (readPos_ + size < static_cast<std::size_t>(readFill_)) {
      const unsigned char* b = readData_ + readPos_;
      for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<std::int32_t>(LoadBig32(b + 4 * i));
      readPos_ += static_cast<int>(size);
      return;
    }
    ReadIntsThroughRefill(values, n);
  }
  // The next n bytes where they lie, for a record decoded from them field
  // by field (Int32At, DoubleAt) instead of copied out first; null, with
  // nothing read, when they do not all lie in the buffer: the caller reads
  // them the usual way then.
  const unsigned char* TakeBuffered(std::size_t n) {
    if (readPos_ + n >= static_cast<std::size_t>(readFill_)) return nullptr;
    const unsigned char* b = readData_ + readPos_;
    readPos_ += static_cast<int>(n);
    return b;
  }
  static std::int32_t Int32At(const unsigned char* b) { return static_cast<std::int32_t>(LoadBig32(b)); }
  // Held to the rule for numbers like every other double read.
  double DoubleAt(const unsigned char* b) { return NoteNumber(LoadBigDouble(b)); }
  // The 16 elements; the matrix's flag is left as it is.
  void ReadMatrix(MatrixRecord& matrix);
  // x, y and z.
  void ReadPoint(PointRecord& point) {
    double xyz[3];
    ReadDoubles(xyz, 3);
    point.x = xyz[0];
    point.y = xyz[1];
    point.z = xyz[2];
  }
  // A 256-byte name field; the result is always zero-terminated (a field
  // without a terminator keeps its first 255 bytes).
  void ReadName(char (&name)[kNameSize]);

  // True once a read wanted bytes beyond the end of the file; Reset clears it.
  bool HasReadPastEnd() const { return readPastEnd_; }
  void ClearReadPastEnd() { readPastEnd_ = false; }
  // The largest size a stored double may have.
  static constexpr double kMaxStoredMagnitude = 1e12;
  // True for a value a record may hold: finite and within the magnitude.
  static bool IsStorableNumber(double value) { return value >= -kMaxStoredMagnitude && value <= kMaxStoredMagnitude; }
  // The storable value nearest to `value`: a larger one stops at the
  // magnitude; a NaN, which has none, gives `fallback`. What a command
  // sets goes through it, so that the file it saves reads back.
  static double NearestStorable(double value, double fallback) {
    if (value != value) return fallback;
    return value < -kMaxStoredMagnitude ? -kMaxStoredMagnitude : value > kMaxStoredMagnitude ? kMaxStoredMagnitude : value;
  }
  // True once a double read was not a storable number; Reset clears it.
  bool HasReadBadNumber() const { return readBadNumber_; }
  // Either of the two: what was read cannot be trusted.
  bool HasReadDamage() const { return readPastEnd_ || readBadNumber_; }
  // A matrix the engine only carries, never interprets, so that its bytes
  // are written back as they came: read as stored, without the rule.
  void ReadCarriedMatrix(MatrixRecord& matrix);
  // Offset in the file of the next byte Read delivers (while the stream is
  // read through Read since it was opened or Reset; unbuffered reads and
  // seeks in between do not move it).
  std::int64_t ReadPosition() const { return bufferOffset_ + readPos_; }
  // The file's length (measured once for a stream opened for reading; a
  // stream on a source is made to its end to know it).
  std::int64_t FileLength();
  // Bytes between ReadPosition and the end of the file, never negative.
  std::int64_t BytesLeft();
  // Whether n more bytes can be read from ReadPosition: what a reader
  // weighs a stored count or size against before it trusts it. A stream on
  // a source makes them now (and no more).
  bool HasBytes(std::int64_t n);
  // The same for `count` records of `size` bytes (false for a negative
  // count, or one whose bytes pass what 64 bits count).
  bool HasRecords(std::int64_t count, std::int64_t size);

  // ---- reading without the buffer ----------------------------------------
  // The unbuffered read at the file pointer; answers the count read.
  std::size_t ReadDirect(void* destination, std::size_t n) { return File::Read(destination, n); }
  // Reads one text line starting at the offset of `other` (or this file),
  // without the buffers: at most 255 bytes, leading blanks, tabs and line
  // feeds skipped, ended by CR, LF or a zero byte. Answers the offset after
  // the character that ended it; `empty` is set when nothing was left to
  // read.
  std::int64_t ReadTextLine(std::int64_t offset, std::string& line, bool* empty = nullptr,
                            platform::File* other = nullptr);

  // ---- writing -----------------------------------------------------------
  void Write(const void* source, std::size_t n);
  // Numbers are encoded straight into the buffer while it has room.
  void WriteInt(std::int32_t value) {
    if (writeFill_ + 4 < writeCapacity_) {
      StoreBig32(static_cast<std::uint32_t>(value), writeData_ + writeFill_);
      writeFill_ += 4;
      return;
    }
    unsigned char b[4];
    StoreBig32(static_cast<std::uint32_t>(value), b);
    Write(b, 4);
  }
  void WriteDouble(double value) {
    if (writeFill_ + 8 < writeCapacity_) {
      StoreBigDouble(value, writeData_ + writeFill_);
      writeFill_ += 8;
      return;
    }
    WriteDoubles(&value, 1);
  }
  // n doubles in a row.
  void WriteDoubles(const double* values, std::size_t n) {
    if (writeFill_ + 8 * n < static_cast<std::size_t>(writeCapacity_)) {
      unsigned char* b = writeData_ + writeFill_;
      for (std::size_t i = 0; i < n; ++i) StoreBigDouble(values[i], b + 8 * i);
      writeFill_ += static_cast<int>(8 * n);
      return;
    }
    WriteDoublesInChunks(values, n);
  }
  // n integers in a row: a record's fields encoded in one go.
  void WriteInts(const std::int32_t* values, std::size_t n) {
    const std::size_t size = 4 * n;
    if (writeFill_ + size < static_cast<std::size_t>(writeCapacity_)) {
      unsigned char* b = writeData_ + writeFill_;
      for (std::size_t i = 0; i < n; ++i) StoreBig32(static_cast<std::uint32_t>(values[i]), b + 4 * i);
      writeFill_ += static_cast<int>(size);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) WriteInt(values[i]);
  }
  void WriteMatrix(const MatrixRecord& matrix);
  void WritePoint(const PointRecord& point) {
    const double xyz[3] = {point.x, point.y, point.z};
    WriteDoubles(xyz, 3);
  }
  // The text's bytes (at most 255) then zeros, 256 bytes in all.
  void WriteName(const std::string& name);
  // While a Staging is alive, writes gather in larger blocks of its own
  // instead of the buffer, so that a long run of small records reaches the
  // file in a few large pieces rather than one per 12000 bytes. A thread of
  // the staging's own writes each full block while the next one fills. The
  // bytes and their order are the same.
  class Staging {
   public:
    // Blocks in turn: one being filled while the others are written.
    static constexpr int kBlocks = 4;

    // Without memory for a block, writes go through the buffer as usual;
    // without a second block or a thread, the one block is written by the
    // caller whenever it is full.
    Staging(QFile& file, std::size_t bytes);
    // Abandons what is still staged when Finish was not reached (a write
    // failed on the way): blocks not yet begun are never written.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    // Hands what is staged on: to the file when it fills a buffer or more,
    // else back into the buffer; returns once every staged byte is written.
    // Throws platform::FileError as Write does.
    void Finish();

   private:
    friend class QFile;
    // Sends the filled part of the current block to the file and makes the
    // next free block current.
    void HandOn();
    // Waits until every block handed on is written.
    void Drain();
    // Stops the writer and gives the blocks back.
    void Release();

    QFile& file_;
    unsigned char* blocks_[kBlocks] = {};
    int current_ = 0;
    std::unique_ptr<platform::WriteBehind> writer_;  // null: the caller writes
  };

  // Bytes written so far into the block of a stream on no file.
  std::size_t GatheredBytes() const { return static_cast<std::size_t>(writeFill_); }

  // Writes the buffered bytes and flushes the file; nothing at all when the
  // buffer is empty.
  void FlushWrite();
  virtual void FlushAndClose();

  // ---- positioning -------------------------------------------------------
  // Moves the file pointer of `other` (or this file); 0 when it ends up at
  // the position asked for, else -1. The buffers are not touched.
  int SeekTo(std::int64_t position, platform::File* other = nullptr);
  // Empties the read buffer and goes back to the start of the data: byte 0,
  // or byte 128 behind a preamble. Clears the read-past-end and bad-number
  // states.
  void Reset();
  // Stores the file's length; answers 0.
  int GetFileLength(std::int64_t& length);

  // Classifies the file by the path's extension, then by its first bytes;
  // may set hasPreamble. Moves the file pointer: call Reset before reading
  // records.
  virtual int DetectFileKind(const std::string& path);

  std::string filePath;  // set by writers; texture side files are named after it
  bool hasPreamble = false;

 private:
  static std::uint32_t LoadBig32(const unsigned char* b) {
    std::uint32_t v;
    std::memcpy(&v, b, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
  }
  static void StoreBig32(std::uint32_t v, unsigned char* b) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(b, &v, 4);
  }
  static double LoadBigDouble(const unsigned char* b) {
    std::uint64_t v;
    std::memcpy(&v, b, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return std::bit_cast<double>(v);
  }
  static void StoreBigDouble(double value, unsigned char* b) {
    auto v = std::bit_cast<std::uint64_t>(value);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(b, &v, 8);
  }
  double NoteNumber(double value) {
    if (!IsStorableNumber(value)) readBadNumber_ = true;
    return value;
  }
  void ReadThroughRefill(unsigned char* destination, std::size_t n);
  void ReadIntsThroughRefill(std::int32_t* values, std::size_t n);
  void ReadDoublesInChunks(double* values, std::size_t n);
  void WriteDoublesInChunks(const double* values, std::size_t n);
  // Sends the gathered bytes on (to the file, or through the staging) and
  // empties the gathering.
  void HandOnFill();
  // Reads up to n bytes at an absolute offset without the buffers; answers
  // the count read.
  std::size_t ReadAt(std::int64_t offset, void* destination, std::size_t n);
  bool IsNativeHeaderAt(std::int64_t offset);
  bool HasTextModelHeaderAt(std::int64_t offset);
  bool LooksLikeDxf();

  int readPos_ = 0;
  int writeFill_ = 0;
  int readFill_ = 0;
  int writeCapacity_ = kBufferSize;
  std::int64_t bufferOffset_ = 0;  // file offset of readData_[0]
  std::int64_t length_ = -1;       // cached length of a stream opened for reading
  bool readPastEnd_ = false;
  bool readBadNumber_ = false;
  unsigned char readBuffer_[kBufferSize];
  unsigned char writeBuffer_[kBufferSize];
  // What reads are served from: readBuffer_, or the in-memory bytes at
  // bufferOffset_.
  const unsigned char* readData_ = readBuffer_;
  // Where writes gather: writeBuffer_, or a block of the staging.
  unsigned char* writeData_ = writeBuffer_;
  Staging* staging_ = nullptr;
};

}  // namespace engine
