/*
 * Tests that pack a folder into a package file and read it back. ArcPackFolderToFile writes the
 * caller's eight bytes, a member count, a data offset, one 48-byte directory entry per plain file
 * and then the members' bytes, deflated or stored. ArcReadDirectory and ArcUnpackAll read that
 * layout back, and the byte-level tests build the expected image by hand with PackageImage. Other
 * tests cover names the 32-byte name field cannot hold, full disks that must keep the previous
 * package or leave no half-written member, temporary folders made and deleted, and the mapping
 * between errno values, file errors and the package's error codes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "support/TempDir.h"

namespace {

using imaging_test::FileMap;
using imaging_test::PackageImage;
using imaging_test::ReadBytes;
using imaging_test::ReadFiles;
using imaging_test::Text;
using imaging_test::WriteFiles;
using Bytes = std::vector<std::uint8_t>;

// Passed as the caller bytes of most packages here; the tests only check that they come back
// unchanged in the header.
constexpr std::array<std::uint8_t, 8> kPageBytes = {6, 0, 0, 0, 1, 0, 0, 0};

// Values 0 to 6 from a seeded generator. The same seed always gives the same bytes, so a test can
// rebuild expected contents, as Noise(3000, 1) is rebuilt after unpacking. Seven symbols also
// deflate to well under half their size.
Bytes Noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random() % 7);  // compressible, not constant
  return out;
}

// Files of every awkward size and name, with thumbnails in both cases.
FileMap AwkwardFolder() {
  // Sizes of 0, 1, 131072 and 131073 bytes sit on and around a power-of-two boundary. Only names
  // starting with lowercase "thumb" count as thumbnails, so Thumb9.txt is a plain member.
  return {{"thumb1.txt", Text("\x83\x65\x83\x58\x83\x67")},  // raw Shift-JIS text
          {"thumb2.txt", Text("")},
          {"thumb3.jpg", Noise(3000, 1)},
          {"Thumb9.txt", Text("not a thumbnail: the test is case-sensitive")},
          {"empty.bin", {}},
          {"one.bin", {42}},
          {"chunk.bin", Noise(131072, 2)},
          {"chunk1.bin", Noise(131073, 3)},
          {"\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.txt", Text("soft")},  // "ソフト": 0x5C as a trail byte
          {"sdoc.Z4G", Noise(50000, 4)}};
}

std::vector<std::string> DirectoryNames(const std::vector<imaging::PackageEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Runs once deflating and once storing, each in its own temporary folder. The nested subfolder and
// its file must be skipped, since only plain files of the top folder become members.
TEST(ArcPackFolder, PackAndUnpackGiveTheSameFilesBackStoredOrDeflated) {
  for (bool store : {false, true}) {
    testsupport::TempDir dir;
    const std::string folder = dir / "in";
    ASSERT_TRUE(std::filesystem::create_directories(folder / std::filesystem::path("nested")));
    const FileMap files = AwkwardFolder();
    WriteFiles(folder, files);
    imaging_test::WriteBytes(folder + "/nested/inner.txt", Text("folders are not members"));

    const std::string package = dir / "page.Z4G";
    ASSERT_EQ(imaging::ArcPackFolderToFile(folder, package, kPageBytes, store), 0) << store;

    platform::File file(package, platform::File::Mode::kRead);
    imaging::PackageHeader header;
    std::vector<imaging::PackageEntry> entries;
    ASSERT_EQ(imaging::ArcReadDirectory(file, header, entries), 0);
    EXPECT_EQ(header.callerBytes, kPageBytes);
    // Thumbnails first, each group in name order.
    EXPECT_EQ(DirectoryNames(entries),
              (std::vector<std::string>{"thumb1.txt", "thumb2.txt", "thumb3.jpg", "Thumb9.txt", "chunk.bin",
                                        "chunk1.bin", "empty.bin", "one.bin", "sdoc.Z4G",
                                        "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88.txt"}));
    // The plain group is in byte order, so "Thumb9.txt" ('T' is 0x54) precedes "chunk.bin" and the
    // UTF-8 name (first byte 0xE3) comes last. Every member carries compressed 1 when deflating
    // and 0 when storing, empty ones included.
    for (const auto& e : entries) {
      EXPECT_EQ(e.thumbnail, e.name.rfind("thumb", 0) == 0 ? 1 : 0) << e.name;
      EXPECT_EQ(e.compressed, store ? 0 : 1) << e.name;
    }

    // The path of the folder ArcUnpackAll made comes back in out; the test reads it and then
    // removes it with ArcDeleteFolder.
    std::string out;  // empty: a new temporary folder
    ASSERT_EQ(imaging::ArcUnpackAll(file, out), 0);
    EXPECT_EQ(ReadFiles(out), files);
    // Unpacking makes no subfolders, matching the packer that left the nested folder out.
    EXPECT_EQ(platform::ListDirectory(out, platform::ListKind::kFolders), std::vector<std::string>{});
    EXPECT_EQ(imaging::ArcDeleteFolder(out), 0);
  }
}

// Members are deflated whole up to a bound and in pieces past it: on both
// sides, and at the bound, each member is one zlib stream that zlib's own
// reader (as another copy of the program reads it) expands to the file's
// bytes, its entry's size is the stream's, and entries follow each other.
TEST(ArcPackFolder, MembersOnEitherSideOfTheWholeDeflateBoundAreEachOneZlibStream) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in"));
  // b.bin is exactly the bound and c.bin one byte over it, so the two sides are tested a single
  // byte apart.
  const auto bound = static_cast<std::size_t>(imaging::kArcWholeDeflateLimit);
  const FileMap files = {{"a.bin", Noise(1, 5)},
                         {"b.bin", Noise(bound, 6)},
                         {"c.bin", Noise(bound + 1, 7)},
                         {"d.bin", Noise(70000, 8)}};
  WriteFiles(dir / "in", files);
  const std::string package = dir / "big.pkg";
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "in", package, kPageBytes, false), 0);
  const Bytes bytes = ReadBytes(package);
  platform::File file(package, platform::File::Mode::kRead);
  imaging::PackageHeader header;
  std::vector<imaging::PackageEntry> entries;
  ASSERT_EQ(imaging::ArcReadDirectory(file, header, entries), 0);
  ASSERT_EQ(entries.size(), files.size());
  // next is where the following member must begin. Members are packed back to back from the data
  // offset, so each entry's offset is the previous offset plus its size, and the last member ends
  // at the end of the file.
  std::size_t next = static_cast<std::size_t>(header.dataOffset);
  for (const imaging::PackageEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const Bytes& original = files.at(entry.name);
    const std::size_t at = static_cast<std::size_t>(header.dataOffset) + static_cast<std::size_t>(entry.offset);
    EXPECT_EQ(at, next);
    ASSERT_LE(at + static_cast<std::size_t>(entry.size), bytes.size());
    // One spare byte exposes a stream that expands past the original. If it expands to more than
    // the original plus one byte, uncompress fails the assert; if it expands by exactly one byte,
    // the comparison below fails.
    Bytes out(original.size() + 1);
    uLongf length = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(out.data(), &length, &bytes[at], static_cast<uLong>(entry.size)), Z_OK);
    out.resize(length);
    EXPECT_TRUE(out == original);
    // A stored member would take the original's full size. For the one-byte a.bin, half is 0, so
    // the 64 leaves room for zlib's own header and trailer.
    EXPECT_LT(static_cast<std::size_t>(entry.size), original.size() / 2 + 64) << "deflated, not stored";
    next = at + static_cast<std::size_t>(entry.size);
  }
  EXPECT_EQ(next, bytes.size());
}

// Packs three files twice. Stored, every byte can be written out in advance. Deflated, only the
// layout around streams of unknown length can be checked.
TEST(ArcPackFolder, HeaderAndDirectoryMatchAHandBuiltByteImage) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in"));
  WriteFiles(dir / "in", {{"other.txt", Text("hello")}, {"thumb1.txt", Text("AB")}, {"thumb3.jpg", Text("JPG")}});

  // Stored: every byte is known.
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "in", dir / "stored.pkg", kPageBytes, true), 0);
  PackageImage expected;
  // Count 3 and data offset 160, which is 16 header bytes plus three 48-byte entries. Thumbnails
  // come first, and offsets run 0, 2, 5 from the sizes 2, 3 and 5, so the file is 170 bytes.
  expected.Le32(3);
  expected.Le32(16 + 48 * 3);
  expected.Entry(1, 0, "thumb1.txt", 2, 0);
  expected.Entry(1, 0, "thumb3.jpg", 3, 2);
  expected.Entry(0, 0, "other.txt", 5, 5);
  expected.Raw(Text("ABJPGhello"));
  EXPECT_EQ(ReadBytes(dir / "stored.pkg"), expected.Bytes());

  // Deflated: the same layout around zlib streams, which zlib itself
  // expands back.
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "in", dir / "deflated.pkg", {1, 2, 3, 4, 5, 6, 7, 8}, false), 0);
  const Bytes bytes = ReadBytes(dir / "deflated.pkg");
  ASSERT_GE(bytes.size(), 16u + 48u * 3u);
  // Reads a little-endian int32 at a byte position, matching PackageImage::Le32.
  auto le32 = [&](std::size_t at) {
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(le32(8), 3);
  EXPECT_EQ(le32(12), 160);
  const std::string names[3] = {"thumb1.txt", "thumb3.jpg", "other.txt"};
  const std::string contents[3] = {"AB", "JPG", "hello"};
  std::int32_t offset = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    // Entry fields, as PackageImage::Entry lays them out: thumbnail flag at +0, compressed at +2,
    // the zero-padded name at +4, size at +36, offset from the data start at +40 and a zero word
    // at +44.
    const std::size_t at = 16 + 48 * i;
    EXPECT_EQ(bytes[at], i < 2 ? 1 : 0);
    EXPECT_EQ(bytes[at + 2], 1);
    // The name field is zero-padded after at most 31 bytes, so it reads as a terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[at + 4])), names[i]);
    const std::int32_t size = le32(at + 36);
    EXPECT_EQ(le32(at + 40), offset);
    EXPECT_EQ(le32(at + 44), 0);
    // 64 bytes is ample for the longest content, which is five bytes.
    Bytes inflated(64);
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, &bytes[160 + static_cast<std::size_t>(offset)],
                         static_cast<uLong>(size)),
              Z_OK);
    EXPECT_EQ(std::string(inflated.begin(), inflated.begin() + static_cast<std::ptrdiff_t>(length)), contents[i]);
    offset += size;
  }
  // The file ends exactly where the last stream ends, with nothing after it.
  EXPECT_EQ(bytes.size(), 160u + static_cast<std::size_t>(offset));
}

// An empty folder still gives a valid package: no entries, and a data offset of 16 that points
// just past the header.
TEST(ArcPackFolder, EmptyFilesAndEmptyFolders) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "empty"));
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "empty", dir / "none.pkg", kPageBytes, false), 0);
  PackageImage nothing;
  nothing.Le32(0);
  nothing.Le32(16);
  EXPECT_EQ(ReadBytes(dir / "none.pkg"), nothing.Bytes());

  // An empty file deflates to a complete empty zlib stream.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "one"));
  WriteFiles(dir / "one", {{"e", {}}});
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "one", dir / "e.pkg", kPageBytes, false), 0);
  const Bytes bytes = ReadBytes(dir / "e.pkg");
  // One 48-byte entry puts the data at 64, and the empty member's zlib stream is the 8 bytes after
  // it.
  ASSERT_EQ(bytes.size(), 64u + 8u);
  // Byte 52 is the low byte of the entry's size field, at 16 + 36.
  EXPECT_EQ(bytes[64 - 12], 8);  // stored size
  // A one-byte buffer shows that uncompress produces nothing: length comes back 0.
  Bytes out(1);
  uLongf length = 1;
  EXPECT_EQ(uncompress(out.data(), &length, &bytes[64], 8), Z_OK);
  EXPECT_EQ(length, 0u);

  // A missing source folder gives kArcNoFolder, and no package file is created.
  EXPECT_EQ(imaging::ArcPackFolderToFile(dir / "missing", dir / "m.pkg", kPageBytes, false), imaging::kArcNoFolder);
  EXPECT_FALSE(platform::FileExists(dir / "m.pkg"));
}

// "あ" is two bytes in code page 932 and three in UTF-8.
std::string Repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}
const std::string kHiragana15A = Repeated("\xe3\x81\x82", 15) + "a";
const std::string kHiragana16 = Repeated("\xe3\x81\x82", 16);

// Each name goes alone into a fresh folder. A name that cannot be stored fails the whole pack with
// kArcCannotOpen and leaves no package file at all.
TEST(ArcPackFolder, RefusesNamesThePackageCannotHold) {
  struct Case {
    std::string name;
    bool packs;
  };
  const Case cases[] = {
      {"a234567890123456789012345678901", true},    // 31 bytes and the terminator
      {"a2345678901234567890123456789012", false},  // 32 bytes
      {kHiragana15A, true},                     // 15 two-byte characters and one byte: 31 bytes stored
      {kHiragana16, false},                     // 32 bytes stored, though 48 in UTF-8
      {"\xf0\x9f\x98\x80.png", false},          // no code page 932 form
      {"back\\slash", false},                   // a Windows folder separator
      {"drive:name", false},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "in"));
    WriteFiles(dir / "in", {{c.name, Text("x")}});
    const int result = imaging::ArcPackFolderToFile(dir / "in", dir / "p.pkg", kPageBytes, false);
    EXPECT_EQ(result, c.packs ? 0 : imaging::kArcCannotOpen) << c.name;
    EXPECT_EQ(platform::FileExists(dir / "p.pkg"), c.packs) << c.name;
  }
}

TEST(ArcPackFolderToFile, APackageWrittenIntoItsOwnFolderLeavesItselfOut) {
  testsupport::TempDir dir;
  WriteFiles(dir.Path(), {{"a.txt", Text("a")}, {"self.pkg", Text("an older package")}});
  // The destination lies inside the folder being packed and already holds an older package. The
  // packer leaves that path out, so only a.txt becomes a member.
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir.Path(), dir / "self.pkg", kPageBytes, false), 0);
  platform::File file(dir / "self.pkg", platform::File::Mode::kRead);
  imaging::PackageHeader header;
  std::vector<imaging::PackageEntry> entries;
  ASSERT_EQ(imaging::ArcReadDirectory(file, header, entries), 0);
  EXPECT_EQ(DirectoryNames(entries), std::vector<std::string>{"a.txt"});
}

TEST(ArcPackFolderToFile, FailedWritesAreReportedAndKeepThePreviousPackage) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in"));
  WriteFiles(dir / "in", {{"big.bin", Noise(400000, 9)}});
  // A destination whose folders do not exist cannot be opened, giving kArcCannotOpen.
  EXPECT_EQ(imaging::ArcPackFolderToFile(dir / "in", dir / "no/such/folder.pkg", kPageBytes, false),
            imaging::kArcCannotOpen);

  const std::string package = dir / "kept.pkg";
  imaging_test::WriteBytes(package, Text("previous package"));
  {
    // Writes past 10000 bytes now fail. The 400000 noisy bytes exceed that whether stored or
    // deflated, so both modes must report kArcDiskFull.
    imaging_test::ScopedFileSizeLimit limit(10000);
    EXPECT_EQ(imaging::ArcPackFolderToFile(dir / "in", package, kPageBytes, true), imaging::kArcDiskFull);
    EXPECT_EQ(imaging::ArcPackFolderToFile(dir / "in", package, kPageBytes, false), imaging::kArcDiskFull);
  }
  // The older package survives byte for byte, and the listing shows no partly written file left
  // beside it.
  EXPECT_EQ(ReadBytes(package), Text("previous package"));
  EXPECT_EQ(platform::ListDirectory(dir.Path()), (std::vector<std::string>{"in", "kept.pkg"}));
}

TEST(ArcUnpackAll, AFullDiskIsReportedAndLeavesNoHalfFile) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in"));
  WriteFiles(dir / "in", {{"a.bin", Noise(3000, 1)}, {"b.bin", Noise(60000, 2)}});
  ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "in", dir / "p.pkg", kPageBytes, false), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir / "out"));
  std::string out = dir / "out";
  {
    // Under the 20000-byte limit the 3000-byte a.bin unpacks and the 60000-byte b.bin fails. A
    // non-empty out names an existing destination folder rather than asking for a new one.
    imaging_test::ScopedFileSizeLimit limit(20000);
    EXPECT_EQ(imaging::ArcUnpackFile(dir / "p.pkg", out), imaging::kArcDiskFull);
  }
  // The member written before the failure stays; the one that failed left
  // nothing behind.
  EXPECT_EQ(platform::ListDirectory(out), std::vector<std::string>{"a.bin"});
  EXPECT_EQ(ReadBytes(out + "/a.bin"), Noise(3000, 1));
}

TEST(ArcCreateTempFolder, MakesDistinctNamedFoldersInTheGivenPlace) {
  testsupport::TempDir dir;
  // first ends in a double slash, yet the made folder's parent still compares equal to dir.Path().
  // Each argument is replaced by the full path of the folder made.
  std::string first = dir.Path() + "//", second = dir.Path();
  ASSERT_EQ(imaging::ArcCreateTempFolder(first), 0);
  ASSERT_EQ(imaging::ArcCreateTempFolder(second), 0);
  EXPECT_NE(first, second);
  for (const std::string& made : {first, second}) {
    EXPECT_TRUE(platform::IsDirectory(made));
    EXPECT_EQ(platform::FolderOf(made), dir.Path());
    const std::string name = platform::FileNameOf(made);
    // Nine characters: the prefix crv and six that platform::AreUniqueLetters accepts.
    ASSERT_EQ(name.size(), 9u);
    EXPECT_EQ(name.substr(0, 3), "crv");
    EXPECT_TRUE(platform::AreUniqueLetters(name.substr(3))) << name;
    // The folder is readable, writable and searchable by its owner only.
    EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all);
  }
  std::string missing = dir / "missing";
  // A parent that does not exist gives kArcCannotOpen and leaves the argument unchanged.
  EXPECT_EQ(imaging::ArcCreateTempFolder(missing), imaging::kArcCannotOpen);
  EXPECT_EQ(missing, dir / "missing");
}

TEST(ArcDeleteFolder, DeletesFilesButNothingWhenAFolderIsInside) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directories(dir / "a/sub"));
  WriteFiles(dir / "a", {{"x", Text("1")}, {"y", Text("2")}});
  // With a subfolder inside, ArcDeleteFolder refuses with kArcCannotRemove and deletes no file: x
  // and y are still listed afterwards.
  EXPECT_EQ(imaging::ArcDeleteFolder(dir / "a"), imaging::kArcCannotRemove);
  EXPECT_EQ(platform::ListDirectory(dir / "a"), (std::vector<std::string>{"sub", "x", "y"}));
  ASSERT_TRUE(std::filesystem::remove(dir / "a/sub"));
  EXPECT_EQ(imaging::ArcDeleteFolder(dir / "a"), 0);
  EXPECT_FALSE(platform::FileExists(dir / "a"));
  // A folder that is already gone gives kArcNoFolder rather than success.
  EXPECT_EQ(imaging::ArcDeleteFolder(dir / "a"), imaging::kArcNoFolder);
}

TEST(ArcErrorFromFileException, MapsTheCauseOfAFileError) {
  struct Case {
    int errorNumber;
    int code;
  };
  // errno values map by cause. No space gives kArcDiskFull; missing paths, a non-folder in the
  // path and too many open files give kArcCannotOpen; a non-empty folder gives kArcCannotRemove;
  // permission and I/O errors give kArcReadWriteFailed; 0 gives 0.
  for (const Case& c : {Case{ENOSPC, imaging::kArcDiskFull}, Case{ENOENT, imaging::kArcCannotOpen},
                        Case{ENOTDIR, imaging::kArcCannotOpen}, Case{EMFILE, imaging::kArcCannotOpen},
                        Case{ENOTEMPTY, imaging::kArcCannotRemove}, Case{EACCES, imaging::kArcReadWriteFailed},
                        Case{EIO, imaging::kArcReadWriteFailed}, Case{0, 0}})
    EXPECT_EQ(imaging::ArcErrorFromFileException(platform::FileError("op", "/p", c.errorNumber)), c.code)
        << c.errorNumber;
}

TEST(ArcThrowFileError, RaisesTheErrorThatMapsBackToTheCode) {
  // Each of these codes raises a FileError that ArcErrorFromFileException maps back to the same
  // code.
  for (int code : {imaging::kArcDiskFull, imaging::kArcCannotOpen, imaging::kArcCannotRemove,
                   imaging::kArcReadWriteFailed}) {
    try {
      imaging::ArcThrowFileError(code, "/x");
      ADD_FAILURE() << code;
    } catch (const platform::FileError& e) {
      EXPECT_EQ(imaging::ArcErrorFromFileException(e), code);
    }
  }
  // These codes are only required to raise a FileError; no round trip is checked.
  for (int code : {imaging::kArcNoFolder, imaging::kArcCodecFailed, imaging::kArcNoMemory})
    EXPECT_THROW(imaging::ArcThrowFileError(code), platform::FileError) << code;
  // Zero and the other listed values raise nothing.
  for (int code : {0, 5, -2, -14}) EXPECT_NO_THROW(imaging::ArcThrowFileError(code)) << code;
}

}  // namespace
