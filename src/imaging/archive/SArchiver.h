#pragma once
// Package files: every file of one folder packed into a single file, and
// back. Page documents, saved figures, animations and library materials are
// such packages. Besides packing, this module makes uniquely named temporary
// folders and deletes them, writes and reads the thumbnail members every
// package carries for the material library, and draws square thumbnails.
//
// Package layout (all integers little-endian):
//   header, 16 bytes: 8 bytes kept for the caller, int32 entry count,
//     int32 data offset (16 + 48 x count);
//   count directory entries of 48 bytes: u16 thumbnail flag (the name
//     begins with "thumb"), u16 compressed flag (1: one zlib stream, 0: the
//     bytes as they are), 32-byte name (code page 932, NUL-terminated),
//     int32 stored size, int32 offset of the data from the data offset,
//     int32 0;
//   the entries' data back to back, thumbnail members first.
//
// Every operation answers an ArcResult: 0 (or a byte count) for success, a
// negative code for failure. Readers check every count, size, offset and
// name of a package against the file before they use it; member names never
// leave their folder.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/text/Cp932.h"

namespace imaging {

enum ArcResult : int {
  kArcOk = 0,
  kArcNoMemory = -1,          // out of memory, or a member too large for the format (2 GiB)
  kArcDiskFull = -8,          // the disk or the folder is full
  kArcCannotOpen = -9,        // a file or folder cannot be opened or created; a package is damaged
  kArcCannotRemove = -10,     // a folder cannot be removed, or holds a subfolder
  kArcCodecFailed = -11,      // compression or decompression failed
  kArcReadWriteFailed = -12,  // reading or writing failed; the thumbnail picture was not written
  kArcNoFolder = -13,         // the folder to pack or delete does not exist
  kArcRefusedLink = -44,      // the package's name is a link not to follow (platform::SaveFileSafely)
  kArcChangedOnDisk = -45,    // another program changed the package file since it was read or saved
  kArcNameNotTaken = -50,     // the package written whole, then another file put at its name
};

constexpr std::size_t kPackageHeaderSize = 16;
constexpr std::size_t kPackageEntrySize = 48;
constexpr std::size_t kPackageNameField = 32;

struct PackageHeader {
  std::array<std::uint8_t, 8> callerBytes{};
  std::int32_t count = 0;
  std::int32_t dataOffset = static_cast<std::int32_t>(kPackageHeaderSize);
};

// Bytes of a member read into memory. Unlike a string's, the room it grows
// by is left unset: the inflater writes every byte it keeps, and a buffer
// used again for the next member is not cleared first.
using MemberBytes = std::vector<char, platform::UninitializedAllocator<char>>;

inline std::string_view ViewOf(const MemberBytes& bytes) { return {bytes.data(), bytes.size()}; }

struct PackageEntry {
  std::uint16_t thumbnail = 0;
  std::uint16_t compressed = 0;
  std::string name;  // UTF-8 inside the program
  std::int32_t size = 0;
  std::int32_t offset = 0;
};

// ---- codes: ArcFormat.cpp ----------------------------------------------------

// The code of a failed file operation's system error number: disk or quota
// full -8; no memory (ENOMEM: a file kept in memory the room had none for)
// -1; a missing path, too many open files or a busy file -9; a folder that
// is not empty or is in use -10; anything else -12; 0 for none.
int ArcErrorFromErrno(int errorNumber);
int ArcErrorFromFileException(const platform::FileError& error);
// Raises a file error for a negative code, for callers that report
// failures by exception: -8 disk full, -9 not found, -10 folder not
// removable, -12 access denied, -13 / -11 / -1 a general failure. Other
// codes return.
void ArcThrowFileError(int code, const std::string& path = {});

// A member name as stored: code page 932, 1 to 31 bytes, no folder part
// (no "/", "\", ":"), not "." or "..", no control characters. Nothing when
// the name cannot be a member.
std::optional<std::string> ArcStoredMemberName(const std::string& utf8Name);
// The program's name of a stored member name, under the same rules.
std::optional<std::string> ArcMemberNameFromStored(const std::string& stored);

// ---- packing: ArcPack.cpp ----------------------------------------------------

// A member up to this size is deflated whole in memory by libdeflate, about
// twice as fast as zlib's stream at the same level and its stream no
// larger; a larger one (a big picture) goes through zlib in pieces, so that
// packing never holds it whole. Either way a member is one zlib stream.
constexpr std::int64_t kArcWholeDeflateLimit = std::int64_t{16} << 20;

// A member of a package made as the package is written.
struct ArcMember {
  std::string name;  // UTF-8; stored as code page 932 (ArcStoredMemberName)
  // Writes the member's bytes into the file it is handed and answers 0 or a
  // negative code (file errors it throws become codes too). A plain
  // member's file takes the bytes deflated (or stored) on their way into
  // the package; it cannot seek.
  std::function<int(platform::File& out)> write;
  // A member that is a package itself: `write` writes it into the package's
  // own file from the position it is handed (ArcWriteMembers, which goes
  // back to its directory), and it is stored as it stands, its own members
  // deflated or not as its writer chose.
  bool package = false;
  // Bytes already made: deflated from where they lie (`write` unused).
  std::optional<std::string> bytes;
  // Kept as they are made: bytes deflated already (a picture's PNG or
  // JPEG), which deflating again would only cost time.
  bool store = false;
  // The bytes `write` makes are one zlib stream already (a member copied
  // as it lay in another package, ArcKeptMember): kept as they come, and
  // listed as deflated.
  bool deflated = false;
};
ArcMember ArcBytesMember(std::string name, std::string bytes);

// Writes the package of `members` into `out` from its position on: the
// directory of them all (thumbnail members first, whose stored name begins
// with "thumb" exactly, then the others, each group by name), each
// member's bytes as its writer makes them, in that order, deflated at
// level 1 (stored with `store`, or where the member says so), and last of
// all the header with the directory again, holding their sizes: the
// header's place keeps what it held until then. The file is left at the
// package's end. -9 before anything is written for a name that cannot be a
// member or two names alike but for case; a writer's code stops the
// package and is answered. `out` must be able to seek back (a file on
// disk).
int ArcWriteMembers(platform::File& out, std::vector<ArcMember> members, const std::array<std::uint8_t, 8>& callerBytes,
                    bool store);
// The same into a package file, replaced only when the package is complete
// (platform::SaveFileSafely: the package's folder holds nothing of the
// save's but its one temporary, which has no name until it is whole where
// the file system allows, and room is needed on that disk alone).
// `options` as for SaveFileSafely; a refused name answers kArcRefusedLink,
// kArcChangedOnDisk or kArcCannotOpen.
int ArcPackMembersToFile(const std::string& packagePath, std::vector<ArcMember> members,
                         const std::array<std::uint8_t, 8>& callerBytes, bool store,
                         const platform::SaveOptions& options = {});

// Writes every file of `folder` into `out` from offset 0, as
// ArcWriteMembers writes its members. The store flag keeps the bytes as
// they are; otherwise each file is deflated at level 1. Folders inside are
// left out. A file whose name cannot be a member makes the packing fail
// with -9.
int ArcPackFolder(const std::string& folder, platform::File& out, const std::array<std::uint8_t, 8>& callerBytes,
                  bool store);
// The same into a package file, which is replaced only when the package is
// complete; `options` as for platform::SaveFileSafely (a package made in a
// folder of this process's own, to be packed in turn, is a working copy); a
// refused name answers kArcRefusedLink, kArcChangedOnDisk or kArcCannotOpen.
int ArcPackFolderToFile(const std::string& folder, const std::string& packagePath,
                        const std::array<std::uint8_t, 8>& callerBytes, bool store,
                        const platform::SaveOptions& options = {});
// Append one file's bytes to `out`, deflated or as they are; answer the
// bytes appended or a negative code.
std::int64_t ArcDeflateFileToArchive(platform::File& out, const std::string& sourcePath, int level);
std::int64_t ArcStoreFileToArchive(platform::File& out, const std::string& sourcePath);

// ---- unpacking: ArcUnpack.cpp ------------------------------------------------

// What a member may expand to. Each kind of member has its own ceiling, far
// above what a real one holds: thumbnail texts are a title and a few lines,
// the thumbnail picture a small JPEG, a page stream a few megabytes, a
// scene (or a scene package's records) tens of megabytes. Anything else
// (pictures, whose pixels the image reader decodes up to what an image
// holds, 2 GiB, within the room the page gives them) has the general
// bound. A member past its ceiling is a damaged or hostile
// package: its extraction stops with -11 before memory or the disk fills.
constexpr std::int64_t kArcThumbnailTextLimit = std::int64_t{1} << 20;
constexpr std::int64_t kArcThumbnailPictureLimit = std::int64_t{32} << 20;
constexpr std::int64_t kArcPageStreamLimit = std::int64_t{256} << 20;
constexpr std::int64_t kArcSceneLimit = std::int64_t{512} << 20;
constexpr std::int64_t kArcMemberOutputLimit = std::int64_t{1} << 30;
// Every package writer deflates at level 1, which never packs more than
// about 230 bytes into one (a run of one byte value): a member expanding
// past this many times its stored size (or past the small allowance every
// member has) was not written by one.
constexpr std::int64_t kArcDeflateRatioLimit = 320;
constexpr std::int64_t kArcSmallMemberAllowance = std::int64_t{64} << 10;
// What all the members extracted from one open package may come to
// together (a package of many members each within its bounds).
constexpr std::int64_t kArcPackageOutputLimit = std::int64_t{2} << 30;
// Sets the general member bound (tests lower it; it caps every ceiling
// above) and answers the previous one.
std::int64_t ArcSetMemberOutputLimit(std::int64_t bytes);
// The bytes every extraction of this process has produced so far (each try
// of an expansion counted, stored members too): what reading packages has
// cost, for tests to hold to a bound.
std::int64_t ArcBytesExpanded();

// The bytes that may still come out of one package's extractions, shared
// by every reader of that package (on any thread). An extraction may come
// to what is left when it begins and is charged what it cost when it ends:
// readers on several threads each may pass the total by one member at most,
// and no reader is refused for what another only might have used.
class ArcOutputBudget {
 public:
  explicit ArcOutputBudget(std::int64_t bytes = kArcPackageOutputLimit) : left_(bytes) {}
  // What is left, never below 0.
  std::int64_t Left() const { return std::max<std::int64_t>(left_.load(), 0); }
  void Spend(std::int64_t bytes) { left_ -= bytes; }

 private:
  std::atomic<std::int64_t> left_;
};

// Reads and checks the header and the directory: every entry lies inside
// the file, its compressed flag is 0 or 1, no two entries share bytes (a
// package whose entries overlap could expand the same bytes many times)
// and no two have the same name, case ignored (a folder cannot hold both,
// and a reader would find only one): -9 otherwise.
int ArcReadDirectory(platform::File& package, PackageHeader& header, std::vector<PackageEntry>& entries);
// Writes one entry's bytes to `targetPath` (replaced only when complete; an
// existing target that is not a plain file is refused). Answers the bytes
// written or a negative code; -11 when the data does not expand, or comes
// to more than the ceiling, the ratio to its stored size or what is left of
// the budget (when one is given) allows.
std::int64_t ArcExtractEntry(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                             const std::string& targetPath, std::int64_t ceiling = kArcMemberOutputLimit,
                             ArcOutputBudget* budget = nullptr);
// The same into memory: `out` gets the member's bytes (empty after a
// failure), under the same bounds; nothing touches the disk. Running out
// of memory answers -1.
std::int64_t ArcExtractEntryToBytes(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                                    std::string& out, std::int64_t ceiling = kArcMemberOutputLimit,
                                    ArcOutputBudget* budget = nullptr);
std::int64_t ArcExtractEntryToBytes(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                                    MemberBytes& out, std::int64_t ceiling = kArcMemberOutputLimit,
                                    ArcOutputBudget* budget = nullptr);
// Expands one zlib stream into `targetPath` under the general bound and
// the ratio; answers the bytes written.
std::int64_t ArcInflateToFile(const std::string& targetPath, const std::uint8_t* data, std::size_t length);

// The package file's stamp when it was opened: what tells whether its bytes
// are still the ones read.
struct ArcFileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const ArcFileStamp&) const = default;
};

// A member of a package on disk kept where it lies instead of in memory (a
// picture a page could not hold): the package's file as it was opened, its
// descriptor held (a save that puts a new file at the package's name
// leaves these bytes as they were), the member's place and stored size,
// and the file's stamp then. Copied into a new package a piece at a time,
// never whole, and only while the file is as it was read: another program
// that rewrites it in place is told by its stamp, or, for a member sealed
// or summed as read, by the sum of its bytes. Copies may go on several
// threads at once.
class ArcKeptMember {
 public:
  ArcKeptMember(std::shared_ptr<platform::File> file, ArcFileStamp stamp, std::int64_t start, const PackageEntry& entry);
  // The member's bytes as they lie: `StoredSize` of them from `Start` of the
  // file open at `Descriptor`, one zlib stream when `Deflated`.
  int Descriptor() const { return file_->Descriptor(); }
  std::int64_t Start() const { return start_; }
  std::int64_t StoredSize() const { return size_; }
  bool Deflated() const { return deflated_; }
  // Whether the file is as it was opened: its inode, size and last write,
  // and no copy or check found the bytes otherwise than summed.
  bool Unchanged() const;
  // The sum of the bytes as the caller read them (a picture decoded where
  // it lies, platform::LoadImageRangeTrueColour): a copy whose bytes sum
  // otherwise fails, as a sealed one's does. Nothing (they could not all
  // be read): the member is no longer as read.
  void SumAsRead(std::optional<std::uint32_t> sum);
  // Before a copy of a member summed as read: whether its bytes are still
  // those. Unchanged, and where the file's change time moved since it was
  // last judged (a write, its time put back, moves it where the file
  // system keeps one; so does the page's own save over it), the bytes read
  // again and summed. The copy sums them once more: a file that keeps no
  // change time is caught there.
  bool BytesAsRead() const;
  // Reads the bytes once (a piece at a time) and keeps their sum: a copy
  // whose bytes sum otherwise fails. 0, kArcChangedOnDisk, or
  // kArcReadWriteFailed when they cannot be read. For a member nothing
  // else vouches for (one no picture was decoded from).
  int Seal();
  // Writes the bytes as they lie into `out` a piece at a time: 0;
  // kArcChangedOnDisk when the file is no longer as it was opened, before
  // or after the copy, or the bytes copied are not the ones sealed (what
  // was written is then no copy: the package must not be kept);
  // kArcReadWriteFailed when they cannot be read. The errors of `out`
  // (FileError) pass.
  int CopyTo(platform::File& out) const;
  // The same, a deflated member expanded on its way (under an
  // extraction's bounds), for a file that is the member itself: also
  // kArcCodecFailed when it does not expand.
  int CopyExpandedTo(platform::File& out) const;

 private:
  // Runs `take` (bytes, count) on each piece of the bytes; their sum.
  template <class Take>
  std::optional<std::uint32_t> EachPiece(Take take) const;

  // A copy's sum against the one kept: false (and the member no longer as
  // read) when they differ.
  bool SumHolds(std::uint32_t sum) const;

  std::shared_ptr<platform::File> file_;
  ArcFileStamp stamp_;
  std::int64_t start_, size_;
  bool deflated_;
  std::optional<std::uint32_t> sum_;
  mutable std::atomic<bool> differed_{false};
  // The file's change time (nanoseconds) when the bytes were last known
  // to be the ones summed.
  mutable std::atomic<std::int64_t> judgedAt_;
};

// A package open for extracting the members a reader asks for, one by one.
class ArcPackage {
 public:
  // Opens the file and reads its directory: 0, or -9 when it cannot be
  // read or is no sound package. Each opening has a new budget.
  int Open(const std::string& packagePath);
  // After a failed Open: the file opened, but what it holds is no sound
  // package (a damaged file, or another kind of file under the name).
  bool IsUnsound() const { return unsound_; }
  // The same on a package's bytes in memory, which the caller keeps alive
  // and unchanged while the package is used; `name` is for messages.
  int OpenBytes(std::string_view bytes, const std::string& name);
  // The same on a package made as it is read (a member of another package,
  // ExtractToStream): its bytes are made as far as its members are read,
  // and kept while the package or a member stream of it lives.
  int OpenStream(std::unique_ptr<platform::FileSource> source, const std::string& name);
  // The budget extractions from this package draw on; another view of the
  // same package (reading it on another thread) may be given it to share.
  const std::shared_ptr<ArcOutputBudget>& Budget() const { return budget_; }
  void UseBudget(std::shared_ptr<ArcOutputBudget> budget) { budget_ = std::move(budget); }
  const std::vector<PackageEntry>& Entries() const { return entries_; }
  // The member of that name, case ignored (no two members' names differ
  // in case alone); null when there is none. One look-up in a table of the
  // folded names made when the package opens.
  const PackageEntry* Find(const std::string& name) const;
  // The member kept where it lies (ArcKeptMember); null for a package not
  // opened from a file on disk, or whose file's stamp cannot be read.
  std::shared_ptr<ArcKeptMember> Keep(const PackageEntry& entry) const;
  // ArcExtractEntry on this package, under its budget.
  std::int64_t Extract(const PackageEntry& entry, const std::string& targetPath,
                       std::int64_t ceiling = kArcMemberOutputLimit);
  // ArcExtractEntryToBytes on this package, under its budget.
  std::int64_t ExtractToBytes(const PackageEntry& entry, std::string& out, std::int64_t ceiling = kArcMemberOutputLimit);
  std::int64_t ExtractToBytes(const PackageEntry& entry, MemberBytes& out, std::int64_t ceiling = kArcMemberOutputLimit);
  // What ExtractToBytes holds at once for the member: the bytes it comes
  // to, and beside them its stored bytes when it is deflated and read from
  // a file. A deflated member that may come to a large allocation
  // (platform::kAskRoomFromBytes) is counted first, by expanding it through
  // a small window (`expanded` gets the count, or a code when it does not
  // expand: it then holds what it stores); -1 in `expanded` when it is not
  // counted.
  std::int64_t ExtractionHolds(const PackageEntry& entry, std::int64_t ceiling, std::int64_t& expanded);
  // The bytes a member comes to: its stored size, or a deflated member's
  // count, expanded through a small window under an extraction's bounds
  // (what is left of the budget too, not charged: the extraction after it
  // is); a code when it does not expand or comes to more (kArcCodecFailed).
  std::int64_t ExpandedSize(const PackageEntry& entry, std::int64_t ceiling);
  // ExtractToBytes with the memory it holds (ExtractionHolds) asked for
  // first, at once (platform::MemoryClaim): kArcNoMemory, and nothing read,
  // where the memory the program may take has no room for it. A counted
  // member is expanded into room of its count; one whose count failed is
  // not read (its code). With `storedSum`, a member read from the file
  // gives the CRC-32 of its stored bytes as that read found them (what
  // tells a later copy of them as they lie, ArcKeptMember::SumAsRead);
  // nothing there otherwise.
  template <class Bytes>
  std::int64_t ExtractWithinRoom(const PackageEntry& entry, Bytes& out, std::int64_t ceiling = kArcMemberOutputLimit,
                                 std::optional<std::uint32_t>* storedSum = nullptr);
  // The member's bytes made as its reader asks for them (ArcStream.cpp):
  // held to the same bounds as an extraction (its kind's ceiling, the ratio
  // to its stored size, what is left of the budget when it begins) and
  // charged to the budget as they are made, so that what the reader never
  // asks for (bytes after a scene's records) costs nothing. 0 and the
  // source in `out`, or a negative code; a source whose bytes stop early
  // (damage, a bound) ends there. It keeps the package's file alive.
  int ExtractToStream(const PackageEntry& entry, std::int64_t ceiling, std::unique_ptr<platform::FileSource>& out);

 private:
  // Reads the directory of the file just opened and indexes its names.
  int ReadEntries();

  std::shared_ptr<platform::File> file_ = std::make_shared<platform::File>();
  PackageHeader header_;
  std::vector<PackageEntry> entries_;
  std::unordered_map<std::string, std::size_t> byFoldedName_;  // index in entries_
  std::shared_ptr<ArcOutputBudget> budget_ = std::make_shared<ArcOutputBudget>();
  std::optional<ArcFileStamp> stamp_;  // of a file on disk, as opened
  bool unsound_ = false;
};
// Extracts every entry into `folder`, all under one budget; an empty
// folder argument first gets a new temporary folder, whose path it
// receives. The first failure is answered; entries written before it stay.
int ArcUnpackAll(platform::File& package, std::string& folder);
int ArcUnpackFile(const std::string& packagePath, std::string& folder);

// ---- folders: ArcFolders.cpp -------------------------------------------------

// Makes a new folder "crvXXXXXX" (mode 0700) in `path`, a folder the
// process made (platform::MakeTempFolderInside), or in the process's own
// folder when `path` is empty (platform::MakeTempFolder), and answers its
// path there, without a trailing "/". 0, -8 when the disk has no room for
// it, or -9.
int ArcCreateTempFolder(std::string& path);
// Deletes the folder's files and the folder: -13 when it does not exist,
// -10 (and nothing deleted) when it holds a folder or cannot be removed.
int ArcDeleteFolder(const std::string& folder);
// Deletes the folder's files (failures ignored) and the folder.
int ArcRemoveFolderFiles(const std::string& folder);
// Removes the own folders (platform::IsOwnTempFolder: the form, this
// user's, the program's mark inside) left in the places processes make
// them (platform::OwnTempFolderPlaces) by processes of this user that ended
// without removing them (killed during a save or with a page open), with
// what they hold. A folder stays while its process runs (it holds a lock on
// it from the moment it is made); a folder of another form or without the
// mark is never touched. Answers how many went.
int ArcRemoveStaleTempFolders();
// The same in the places given (OwnTempFolderPlaces asked before, on a
// thread that may read the environment, for a worker to clean).
int ArcRemoveStaleTempFolders(const std::vector<std::string>& places);

// ---- thumbnails and pictures: ArcThumbnails.cpp -----------------------------

// The members "thumb1.txt" and "thumb2.txt" (the texts' bytes as they are
// to be stored; a text without bytes counts as one code page 932 cannot
// hold) and, when the picture holds a bitmap, "thumb3.jpg" (72 dots per
// inch, quality 100; with `pictureBytes` those bytes as they stand, a
// picture kept as read), made in memory and appended to `out`: they are
// small. -12 when a text has no bytes or the picture is not encoded, -1
// without memory; then none of the three is appended.
int ArcThumbnailMembers(const std::optional<std::string>& bytes1, const std::optional<std::string>& bytes2,
                        const platform::Image& picture, const std::string* pictureBytes,
                        std::vector<ArcMember>& out);
// Writes "thumb1.txt" and "thumb2.txt" (the texts as code page 932 bytes,
// no terminator) and, when the picture holds a bitmap, "thumb3.jpg" (72 dots
// per inch, quality 100) into the folder. -9 when a file cannot be made,
// -8 when the disk is full, -12 when a text has no code page 932 form, a
// write fails or the picture is not written; after any failure none of the
// three files stays.
int ArcWriteThumbnailFiles(const std::string& folder, const std::string& text1, const std::string& text2,
                           const platform::Image& picture);
// The same with the texts' bytes as they are to be stored (a text without
// bytes counts as one code page 932 cannot hold). With `pictureBytes` those
// bytes are "thumb3.jpg" as they stand (a picture kept as read) and the
// picture is not encoded.
int ArcWriteThumbnailBytes(const std::string& folder, const std::optional<std::string>& bytes1,
                           const std::optional<std::string>& bytes2, const platform::Image& picture,
                           const std::string* pictureBytes = nullptr);
// Extracts the members "thumb1.txt", "thumb2.txt" and "thumb3.jpg" (names
// compared ignoring case) into new temporary files and answers their paths
// (empty for a member the package lacks). The caller deletes the files.
int ArcExtractThumbnailMembers(const std::string& packagePath, std::string& path1, std::string& path2,
                               std::string& path3);
// Reads a package's thumbnail texts (empty when missing; a byte that is not
// code page 932 shows as U+FFFD) and picture (left as it was when the
// package has none). Each member is held to its kind's ceiling, and the
// memory reading it holds is asked for before it is read. -9 when a member
// cannot be read, -1 when the memory the program may take has no room for
// one (the picture's decoding too: platform's picture gate); the other
// members are still read. -1 with both texts empty when memory runs out
// while they are made.
int ArcReadThumbnail(const std::string& packagePath, std::string& text1, std::string& text2,
                     platform::Image& picture);
// The same with each text's stored bytes kept beside it, for writing the
// texts back byte for byte (platform::EncodeStoredText).
int ArcReadThumbnailStored(const std::string& packagePath, platform::StoredText& text1, platform::StoredText& text2,
                           platform::Image& picture);
// The same from a package already open. Touches no disk. With
// `pictureBytes`, the picture's member bytes when they decoded (empty
// otherwise), to be written back while the picture stays as read.
int ArcReadThumbnailStored(ArcPackage& package, platform::StoredText& text1, platform::StoredText& text2,
                           platform::Image& picture, std::string* pictureBytes = nullptr);
// The thumbnail of a library file by its extension (without the dot, any
// case): packages ("z4g", "z4e", "z4m", and "z4t", "z4h", "z4i", "z4w" when
// they begin with a package kind) give their stored thumbnail; pictures
// ("png", "jpg", "bmp", "gif") are drawn into a new 24-bit side x side
// picture. 0, 1 (this file has no thumbnail), -9 (cannot be read), -1 (not
// enough memory for it) or the package reader's code.
int ArcLoadFileThumbnail(const std::string& path, const std::string& extension, std::string& text1,
                         std::string& text2, platform::Image& picture, int side);
// Draws the source, keeping its aspect, centred on white into the square
// target (area-averaged). A target that is not square ends the program.
void ArcMakeSquareThumbnail(const platform::Image& source, platform::Image& target);
// Writes the picture as a baseline JPEG of quality 100 with the resolution,
// straight to the path (replaced only when complete). 0, -8 when the disk
// is full (no message of the JPEG library is shown then), or -1.
int ArcSaveJpeg(const platform::Image& picture, const std::string& path, int dpi);

}  // namespace imaging
