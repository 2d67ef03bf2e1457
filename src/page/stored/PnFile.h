#pragma once
// The page editor's binary stream: little-endian int32 values, 8-byte IEEE
// doubles, one-byte bools (written 1 or 0, read as true only when 1),
// counted Shift-JIS strings (int32 byte count, then the bytes, no
// terminator) and blocks (int32 length, then that many bytes). Records end
// with a block so that later versions can add data: writers write an empty
// one and readers skip whatever length they find.
//
// A stream opened for reading holds the whole file, so every count and
// length is checked against what is left before it is trusted; a count that
// does not fit, a negative string length or a read past the end throws
// PnFileError with kResultDamaged. Writes go through a buffer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "platform/drawing/Image.h"
#include "platform/files/File.h"

namespace page {

struct SceneMemberAhead;

// A failed read or write of a page file, carrying the result code that the
// user is shown (ResultCodes.h) and a detail for the log.
class PnFileError : public std::runtime_error {
 public:
  PnFileError(int code, const std::string& detail);
  int Code() const { return code_; }

 private:
  int code_;
};

// The room the pictures of one page share once read, as 32-bit pixels
// (platform::TrueColourBytes), beyond what each picture's stored bytes
// vouch for (SFigPic): several of the largest pictures the program makes
// fit in it alone, while pictures that store small and decode huge cost at
// most this much between them.
inline constexpr std::int64_t kPagePictureRoom = std::int64_t{256} << 20;
// The shared room each page read from now on has; answers the one before.
std::int64_t SetPagePictureRoom(std::int64_t bytes);

// The message to show for text a user typed that the page stream cannot
// store (code page 932 has no code that reads back as the character), naming
// the first such character; empty when the text can be stored.
std::string NotStorableTextMessage(std::string_view utf8);

class PnFile {
 public:
  enum class Mode {
    kRead,         // an existing file, read whole at opening
    kCreateWrite,  // created, or truncated when it exists
    kMemoryWrite,  // written into memory (Written), to compare records
  };

  // Opens the file; throws PnFileError (kResultCannotOpen for reading,
  // kResultFileIo or kResultDiskFull for writing).
  PnFile(const std::string& path, Mode mode);
  // Bytes read or unpacked into place, left as they come where they grow
  // (the package's member bytes are of this kind): a stream of many shapes
  // is touched once, by what writes it.
  using StreamBytes = std::vector<char, platform::UninitializedAllocator<char>>;
  // A stream for reading bytes already in memory, as if they were the file
  // at `path` (the page's members are looked up beside it).
  PnFile(StreamBytes bytes, std::string path);
  PnFile(std::string_view bytes, std::string path);
  // A stream that writes into memory: records written to compare, or a
  // page's stream whose members go where SetMemberWriter says (it has no
  // folder for them).
  PnFile();
  // Closes without reporting errors; writers call Close to see them.
  ~PnFile();
  PnFile(const PnFile&) = delete;
  PnFile& operator=(const PnFile&) = delete;

  // Writes what is buffered and closes; throws PnFileError on a late write
  // error. Closing twice does nothing.
  void Close();

  const std::string& GetPath() const { return path_; }
  // The folder of the stream: the page's member files lie beside it.
  std::string GetFolder() const;
  bool IsReading() const { return mode_ == Mode::kRead; }

  // Where readers find the page's member files. Each member is handed out
  // once: a second request for a member already handed out (two shapes of
  // one id) throws kResultDamaged, so that no member costs its page twice.
  // A reader that keeps what it cannot read (`storedIfDamaged`) is handed a
  // packed member whose data does not expand as the bytes stored, so that
  // one damaged member costs only its own shape.
  //
  // The bytes of the member of that name (pictures), or nothing when the
  // page has none. By default the file beside the stream, its name compared
  // ignoring case (packages made on systems that ignore case may spell it
  // otherwise). May throw PnFileError when a member is there but cannot be
  // read. Its bytes are held as the stream's are: only the pages written
  // are touched, however large the room a member was expanded into.
  using MemberReader = std::function<std::optional<StreamBytes>(const std::string& name, bool storedIfDamaged)>;
  void SetMemberReader(MemberReader reader) { memberReader_ = std::move(reader); }
  std::optional<StreamBytes> ReadMember(const std::string& name, bool storedIfDamaged = false);
  // The package the page is read from, when the opener reads one: a reader
  // may take a member where it lies there (a picture decoded from the
  // package's file, or kept there) instead of its bytes in memory. Null for
  // a stream whose members are files beside it (ReadMember).
  void SetPackage(imaging::ArcPackage* package) { package_ = package; }
  imaging::ArcPackage* Package() const { return package_; }
  // The member of that name in that package (found as the package finds
  // it), handed out once as ReadMember hands members out; null when the
  // package has none.
  const imaging::PackageEntry* TakePackageMember(const std::string& name);
  // A 3D shape's scene member: unpacked by the opener before the stream was
  // read (on the worker threads), when the opener unpacks scenes (a taker is
  // set); else the path of the member file beside the stream. Neither when
  // the page has none.
  struct SceneMember {
    SceneMember();
    SceneMember(SceneMember&&) noexcept;
    SceneMember& operator=(SceneMember&&) noexcept;
    ~SceneMember();
    std::unique_ptr<SceneMemberAhead> ahead;
    std::optional<std::string> path;
  };
  using SceneTaker = std::function<std::unique_ptr<SceneMemberAhead>(const std::string& name)>;
  void SetSceneTaker(SceneTaker taker) { sceneTaker_ = std::move(taker); }
  SceneMember TakeScene(const std::string& name);
  // Reading: what is left of the page's shared room for pictures, and
  // taking some.
  std::int64_t PictureRoomLeft() const { return pictureRoom_; }
  void UsePictureRoom(std::int64_t bytes) { pictureRoom_ -= bytes; }
  // Reading: values past what a page may hold, held to its bounds.
  void NoteHeldValue() { ++heldValues_; }
  std::int64_t HeldValues() const { return heldValues_; }

  // ---- writing -----------------------------------------------------------
  // Writing into memory: the bytes written so far; TakeWritten hands them
  // over, leaving none.
  const std::string& Written() const { return writeBuffer_; }
  std::string TakeWritten() { return std::move(writeBuffer_); }
  // Where the page's members go as its shapes hand them over (pictures,
  // scenes): a save hands each to the package it writes, which makes it
  // straight into the package in the package's order, after the stream;
  // by default each is written at once as a file beside the stream (a
  // stream in memory has no such folder: kResultFileIo). A member's writer
  // answers a page result code; writing it beside the stream throws
  // PnFileError with a code that is not 0.
  using MemberWriter = std::function<void(imaging::ArcMember member)>;
  void SetMemberWriter(MemberWriter writer) { memberWriter_ = std::move(writer); }
  // Whether members go where SetMemberWriter says (a package), not into
  // files of their own.
  bool HandsMembersOn() const { return static_cast<bool>(memberWriter_); }
  void WriteMember(imaging::ArcMember member);
  void WriteInt(std::int32_t value);
  void WriteIntPair(std::int32_t first, std::int32_t second);
  void WriteDouble(double value);
  void WriteDoublePair(double first, double second);
  void WriteBool(bool value);
  // UTF-8 text stored as Shift-JIS (code page 932); text that code page
  // cannot hold throws PnFileError(kResultFileIo).
  void WriteString(std::string_view utf8);
  // Writes the bytes a text was read from (ReadStoredString) while the
  // text is still what they show, else the text as WriteString does.
  void WriteStoredString(std::string_view utf8, std::string_view stored);
  // An empty block: the extension point at the end of a record.
  void WriteEmptyBlock() { WriteInt(0); }
  void WriteBytes(const void* source, std::size_t n);

  // ---- reading -----------------------------------------------------------
  std::int32_t ReadInt();
  void ReadIntPair(std::int32_t& first, std::int32_t& second);
  double ReadDouble();
  void ReadDoublePair(double& first, double& second);
  // A double that must be a finite number; NaN or infinity throws
  // kResultDamaged (sizes and positions are divided and compared later).
  double ReadFiniteDouble();
  // Reading: a stored value a record refused and went on without (the
  // page opens, and says that some of it was damaged).
  void NoteRefusedValue() { ++refusedValues_; }
  int RefusedValues() const { return refusedValues_; }
  bool ReadBool();
  // Shift-JIS text as UTF-8. A negative count, a count beyond the end of the
  // file or bytes that are not valid Shift-JIS throw kResultDamaged.
  std::string ReadString();
  // For text that must open even when damaged (labels, text shapes): bytes
  // that are not Shift-JIS show as U+FFFD, and `stored` receives the bytes
  // as they are. A negative count or one beyond the end still throws.
  std::string ReadStoredString(std::string& stored);
  void ReadBytes(void* destination, std::size_t n);
  // Reads a block's length and drops that many bytes (none when it is 0 or
  // less).
  void SkipBlock();
  // Drops n bytes (none when n <= 0); n beyond the end throws.
  void SkipBytes(std::int64_t n);
  // The whole file as text: 0, or -9 when the stream is not open for reading.
  int ReadAllText(std::string& out) const;

  // Offset of the next byte to read or write.
  std::int64_t GetPosition() const;
  // Reading: the file's length and the bytes after the position.
  std::int64_t GetLength() const;
  std::int64_t BytesLeft() const;
  // Reading: the bytes from `from` up to, not including, `to` (both at or
  // before the position). Lets a reader keep a record it does not decode.
  std::string_view BytesBetween(std::int64_t from, std::int64_t to) const;
  // Throws kResultDamaged unless n more bytes are there to read.
  void RequireBytes(std::int64_t n, const char* what) const;

 private:
  void FlushBuffer();
  // Reading: a string's count and its bytes, checked against the file.
  std::string_view ReadCountedBytes();
  [[noreturn]] void ThrowWriteError(const platform::FileError& error) const;

  std::string path_;
  Mode mode_;
  platform::File file_;
  StreamBytes data_;         // reading: the whole file
  std::size_t readPos_ = 0;  // reading: next byte in data_
  std::string writeBuffer_;  // writing: bytes not yet written
  std::int64_t written_ = 0; // writing: bytes handed to the file
  // Reading: the member file of that name beside the stream.
  std::optional<std::string> FindMemberFile(const std::string& name) const;
  // Reading: notes the member as handed out; throws when it was before.
  void Claim(const std::string& name);

  MemberReader memberReader_;
  imaging::ArcPackage* package_ = nullptr;
  MemberWriter memberWriter_;
  SceneTaker sceneTaker_;
  std::unordered_set<std::string> claimed_;  // folded names of the members handed out
  std::int64_t pictureRoom_;
  std::int64_t heldValues_ = 0;
  int refusedValues_ = 0;
};

}  // namespace page
