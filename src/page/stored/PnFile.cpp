/*
 * Reads and writes a page stream of little-endian ints, doubles and counted Shift-JIS strings. A
 * reading stream loads its whole file, or takes bytes given to it, at construction and serves
 * fields from a read position, each read checked against the bytes left; a writing stream gathers
 * bytes in a buffer that reaches the file once it holds 64 KiB, and a memory stream only gathers
 * them. Member files are claimed by name once per stream and go to installed reader, writer or
 * scene callbacks when set, else to files in the stream's folder. Write errors show only through
 * Close, never through the destructor.
 */
#include "page/stored/PnFile.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "page/stored/PageMembers.h"
#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"

namespace page {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;

// Shared by all threads; each stream copies it once when built, so a change touches only streams
// opened afterwards.
std::atomic<std::int64_t> pagePictureRoom{kPagePictureRoom};

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void PutLe32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t GetLe32(const unsigned char* in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return v;
}

}  // namespace

// Empty when every character can be stored; else the loaded message with its first "%s" replaced
// by the first character that cannot.
std::string NotStorableTextMessage(std::string_view utf8) {
  const std::string character = platform::FirstNonCp932Character(utf8);
  if (character.empty()) return {};
  std::string text = PnLoadString(kStrNotStorableText);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, character);
  return text;
}

// Returns the room held before, so a caller can put it back.
std::int64_t SetPagePictureRoom(std::int64_t bytes) { return pagePictureRoom.exchange(bytes); }

PnFileError::PnFileError(int code, const std::string& detail) : std::runtime_error(detail), code_(code) {}

PnFile::PnFile(const std::string& path, Mode mode) : path_(path), mode_(mode), pictureRoom_(pagePictureRoom.load()) {
  // A file that cannot be created fails through ThrowWriteError, so a full disk reads as
  // kResultDiskFull here as well.
  if (mode == Mode::kCreateWrite) {
    try {
      file_.Open(path, platform::File::Mode::kCreateWrite);
    } catch (const platform::FileError& error) {
      ThrowWriteError(error);
    }
    writeBuffer_.reserve(kWriteBufferSize);
    return;
  }
  try {
    file_.Open(path, platform::File::Mode::kRead);
    const std::int64_t length = file_.GetLength();
    // Sized to the reported length, then cut to what Read delivered, so a file shorter than
    // reported leaves no zero bytes past its end.
    data_.resize(static_cast<std::size_t>(length));
    const std::size_t got = length > 0 ? file_.Read(data_.data(), data_.size()) : 0;
    data_.resize(got);
    file_.Close();
  } catch (const platform::FileError& error) {
    throw PnFileError(kResultCannotOpen, error.what());
  } catch (const std::bad_alloc&) {
    throw PnFileError(kResultNoMemory, "no memory to read " + path);
  }
}

PnFile::PnFile(StreamBytes bytes, std::string path)
    : path_(std::move(path)), mode_(Mode::kRead), data_(std::move(bytes)), pictureRoom_(pagePictureRoom.load()) {}

PnFile::PnFile(std::string_view bytes, std::string path)
    : PnFile(StreamBytes(bytes.begin(), bytes.end()), std::move(path)) {}

// An in-memory writer has no path and no picture room; GetFolder refuses it.
PnFile::PnFile() : mode_(Mode::kMemoryWrite), pictureRoom_(0) {}

PnFile::~PnFile() {
  // Buffered bytes still reach the file when Close was never called, but any error is lost.
  if (mode_ == Mode::kCreateWrite && file_.IsOpen()) {
    try {
      FlushBuffer();
    } catch (...) {
      // A destructor reports nothing; Close is the way to see write errors.
    }
  }
}

void PnFile::Close() {
  if (!file_.IsOpen()) return;
  try {
    if (mode_ == Mode::kCreateWrite) FlushBuffer();
    file_.Close();
  } catch (const platform::FileError& error) {
    ThrowWriteError(error);
  }
}

std::string PnFile::GetFolder() const {
  // Members written beside a stream in memory would land in the working
  // folder.
  if (mode_ == Mode::kMemoryWrite) throw PnFileError(kResultFileIo, "a stream in memory has no folder for members");
  return platform::FolderOf(path_);
}

void PnFile::Claim(const std::string& name) {
  // Names are folded first, so two names differing only in case count as the same member and the
  // second throws kResultDamaged.
  if (!claimed_.insert(platform::FoldedName(name)).second)
    throw PnFileError(kResultDamaged, path_ + ": the member " + name + " is asked for twice");
}

std::optional<std::string> PnFile::FindMemberFile(const std::string& name) const {
  // The exact name is tried before a search that ignores case; both must be regular files.
  const std::string path = platform::JoinPath(GetFolder(), name);
  if (platform::IsRegularFile(path)) return path;
  std::optional<std::string> found = platform::FindPathNoCase(path);
  if (found && platform::IsRegularFile(*found)) return found;
  return std::nullopt;
}

std::optional<PnFile::StreamBytes> PnFile::ReadMember(const std::string& name, bool storedIfDamaged) {
  Claim(name);
  // With a reader installed the folder is never consulted; the reader decides what a missing
  // member gives.
  if (memberReader_) return memberReader_(name, storedIfDamaged);
  const std::optional<std::string> path = FindMemberFile(name);
  if (!path) return std::nullopt;
  const std::string bytes = ReadMemberFile(*path);
  return StreamBytes(bytes.begin(), bytes.end());
}

const imaging::PackageEntry* PnFile::TakePackageMember(const std::string& name) {
  Claim(name);
  // Null when the stream has no package or the package lacks the name; the name is claimed either
  // way.
  return package_ != nullptr ? package_->Find(name) : nullptr;
}

PnFile::SceneMember::SceneMember() = default;
PnFile::SceneMember::SceneMember(SceneMember&&) noexcept = default;
PnFile::SceneMember& PnFile::SceneMember::operator=(SceneMember&&) noexcept = default;
PnFile::SceneMember::~SceneMember() = default;

PnFile::SceneMember PnFile::TakeScene(const std::string& name) {
  Claim(name);
  SceneMember member;
  if (sceneTaker_)
    member.ahead = sceneTaker_(name);
  else
    member.path = FindMemberFile(name);
  return member;
}

void PnFile::ThrowWriteError(const platform::FileError& error) const {
  // A full disk, a full quota and a file past the size limit read the same.
  const int code = imaging::ArcErrorFromErrno(error.ErrorNumber());
  // Only disk-full and out-of-memory errors keep their own codes; any other errno becomes
  // kResultFileIo.
  throw PnFileError(code == imaging::kArcDiskFull   ? kResultDiskFull
                    : code == imaging::kArcNoMemory ? kResultNoMemory
                                                    : kResultFileIo,
                    error.what());
}

void PnFile::FlushBuffer() {
  if (writeBuffer_.empty()) return;
  try {
    file_.Write(writeBuffer_.data(), writeBuffer_.size());
  } catch (const platform::FileError& error) {
    // Cleared before throwing so the destructor does not try to write the same bytes again;
    // written_ counts only bytes the file accepted.
    writeBuffer_.clear();
    ThrowWriteError(error);
  }
  written_ += static_cast<std::int64_t>(writeBuffer_.size());
  writeBuffer_.clear();
}

// ---- writing ---------------------------------------------------------------

void PnFile::WriteMember(imaging::ArcMember member) {
  // An installed writer takes the member whole and no file is made here.
  if (memberWriter_) {
    memberWriter_(std::move(member));
    return;
  }
  const std::string path = platform::JoinPath(GetFolder(), member.name);
  int code = kResultOk;
  try {
    platform::File out(path, platform::File::Mode::kCreateWrite);
    // A member carries either its bytes or a callback that writes them; the callback's negative
    // code is thrown only after the file is closed.
    if (member.bytes)
      out.Write(member.bytes->data(), member.bytes->size());
    else
      code = member.write(out);
    out.Close();
  } catch (const platform::FileError& error) {
    ThrowWriteError(error);
  }
  if (code < 0) throw PnFileError(code, "the member " + member.name + " cannot be written");
}

void PnFile::WriteBytes(const void* source, std::size_t n) {
  // A memory stream's buffer never flushes: it is the stream's whole content.
  if (mode_ == Mode::kMemoryWrite) {
    writeBuffer_.append(static_cast<const char*>(source), n);
    return;
  }
  if (!file_.IsOpen() || mode_ != Mode::kCreateWrite) throw PnFileError(kResultFileIo, "stream not open for writing");
  writeBuffer_.append(static_cast<const char*>(source), n);
  if (writeBuffer_.size() >= kWriteBufferSize) FlushBuffer();
}

void PnFile::WriteInt(std::int32_t value) {
  unsigned char bytes[4];
  PutLe32(bytes, static_cast<std::uint32_t>(value));
  WriteBytes(bytes, 4);
}

void PnFile::WriteIntPair(std::int32_t first, std::int32_t second) {
  WriteInt(first);
  WriteInt(second);
}

// The double's bit pattern goes out low word first, eight bytes in all.
void PnFile::WriteDouble(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  unsigned char bytes[8];
  PutLe32(bytes, static_cast<std::uint32_t>(bits));
  PutLe32(bytes + 4, static_cast<std::uint32_t>(bits >> 32));
  WriteBytes(bytes, 8);
}

void PnFile::WriteDoublePair(double first, double second) {
  WriteDouble(first);
  WriteDouble(second);
}

void PnFile::WriteBool(bool value) {
  const unsigned char byte = value ? 1 : 0;
  WriteBytes(&byte, 1);
}

void PnFile::WriteStoredString(std::string_view utf8, std::string_view stored) {
  // Stored bytes are written back unchanged only when they still decode to exactly this text, so a
  // string read by ReadStoredString and left alone round-trips byte for byte.
  if (platform::Cp932ToUtf8Replacing(stored) != utf8) {
    WriteString(utf8);
    return;
  }
  WriteInt(static_cast<std::int32_t>(stored.size()));
  WriteBytes(stored.data(), stored.size());
}

void PnFile::WriteString(std::string_view utf8) {
  // Text with any character outside Shift-JIS throws instead of being altered.
  const std::optional<std::string> stored = platform::Utf8ToCp932(utf8);
  if (!stored) throw PnFileError(kResultFileIo, "text that Shift-JIS cannot hold: " + std::string(utf8));
  WriteInt(static_cast<std::int32_t>(stored->size()));
  WriteBytes(stored->data(), stored->size());
}

// ---- reading ---------------------------------------------------------------

void PnFile::RequireBytes(std::int64_t n, const char* what) const {
  if (mode_ != Mode::kRead) throw PnFileError(kResultFileIo, "stream not open for reading");
  // A negative count or one past the end is damage, never a partial read.
  if (n < 0 || n > BytesLeft())
    throw PnFileError(kResultDamaged, std::string(what) + " needs " + std::to_string(n) + " bytes at offset " +
                                          std::to_string(readPos_) + " of " + path_ + ", " +
                                          std::to_string(BytesLeft()) + " left");
}

void PnFile::ReadBytes(void* destination, std::size_t n) {
  RequireBytes(static_cast<std::int64_t>(n), "a field");
  std::memcpy(destination, data_.data() + readPos_, n);
  readPos_ += n;
}

std::int32_t PnFile::ReadInt() {
  unsigned char bytes[4];
  ReadBytes(bytes, 4);
  return static_cast<std::int32_t>(GetLe32(bytes));
}

void PnFile::ReadIntPair(std::int32_t& first, std::int32_t& second) {
  first = ReadInt();
  second = ReadInt();
}

double PnFile::ReadDouble() {
  unsigned char bytes[8];
  ReadBytes(bytes, 8);
  // Reassembles the bits in the order WriteDouble put them.
  const std::uint64_t bits = GetLe32(bytes) | (static_cast<std::uint64_t>(GetLe32(bytes + 4)) << 32);
  double value = 0.0;
  std::memcpy(&value, &bits, 8);
  return value;
}

void PnFile::ReadDoublePair(double& first, double& second) {
  first = ReadDouble();
  second = ReadDouble();
}

double PnFile::ReadFiniteDouble() {
  const double value = ReadDouble();
  if (!std::isfinite(value))
    throw PnFileError(kResultDamaged, "a number that is not finite at offset " + std::to_string(readPos_ - 8) +
                                          " of " + path_);
  return value;
}

bool PnFile::ReadBool() {
  unsigned char byte = 0;
  ReadBytes(&byte, 1);
  // Only the byte 1 reads as true; any other value, 2 included, reads false.
  return byte == 1;
}

std::string_view PnFile::ReadCountedBytes() {
  const std::int32_t count = ReadInt();
  if (count < 0) throw PnFileError(kResultDamaged, "negative string length in " + path_);
  RequireBytes(count, "a string");
  // The view points into the stream's own bytes and lasts only as long as the stream.
  const std::string_view stored(data_.data() + readPos_, static_cast<std::size_t>(count));
  readPos_ += static_cast<std::size_t>(count);
  return stored;
}

std::string PnFile::ReadString() {
  std::optional<std::string> text = platform::Cp932ToUtf8(ReadCountedBytes());
  if (!text) throw PnFileError(kResultDamaged, "a string that is not Shift-JIS in " + path_);
  return std::move(*text);
}

std::string PnFile::ReadStoredString(std::string& stored) {
  stored = ReadCountedBytes();
  // Undecodable bytes are replaced instead of throwing, and `stored` keeps the raw bytes for
  // WriteStoredString.
  return platform::Cp932ToUtf8Replacing(stored);
}

// A block is an int length followed by that many bytes; a length of 0 or less skips nothing.
void PnFile::SkipBlock() { SkipBytes(ReadInt()); }

void PnFile::SkipBytes(std::int64_t n) {
  if (n <= 0) return;
  RequireBytes(n, "a block");
  readPos_ += static_cast<std::size_t>(n);
}

int PnFile::ReadAllText(std::string& out) const {
  if (mode_ != Mode::kRead) {
    out.clear();
    return kResultCannotOpen;
  }
  out.assign(data_.begin(), data_.end());
  return kResultOk;
}

std::int64_t PnFile::GetPosition() const {
  if (mode_ == Mode::kRead) return static_cast<std::int64_t>(readPos_);
  // While writing, bytes still in the buffer count, so the position includes everything written so
  // far.
  return written_ + static_cast<std::int64_t>(writeBuffer_.size());
}

std::int64_t PnFile::GetLength() const { return static_cast<std::int64_t>(data_.size()); }

// In read mode each advance passes RequireBytes, so readPos_ never passes the end and the
// difference never wraps.
std::int64_t PnFile::BytesLeft() const { return static_cast<std::int64_t>(data_.size() - readPos_); }

std::string_view PnFile::BytesBetween(std::int64_t from, std::int64_t to) const {
  // Only bytes already read can be asked for; any range outside that gives an empty view.
  if (mode_ != Mode::kRead || from < 0 || to < from || to > GetPosition()) return {};
  return std::string_view(data_.data(), data_.size())
      .substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace page
