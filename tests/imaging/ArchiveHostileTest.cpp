#include <fcntl.h>
#include <malloc.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "ArchiveTestSupport.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/KilledChild.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

using imaging_test::PackageImage;
using imaging_test::ReadBytes;
using imaging_test::Text;
using Bytes = std::vector<std::uint8_t>;

// One stored member "a.txt" holding "hello", with a hook to spoil any
// field on the way.
struct Spoil {
  std::int32_t count = 1;
  std::int32_t dataOffset = 64;
  std::string name = "a.txt";
  std::int32_t size = 5;
  std::int32_t offset = 0;
  std::uint16_t compressed = 0;
  Bytes data = Text("hello");
  std::size_t cutTo = SIZE_MAX;  // the file ends here
};

Bytes Build(const Spoil& s) {
  PackageImage image;
  image.Le32(s.count);
  image.Le32(s.dataOffset);
  image.Entry(0, s.compressed, s.name, s.size, s.offset);
  image.Raw(s.data);
  Bytes bytes = image.Bytes();
  if (s.cutTo < bytes.size()) bytes.resize(s.cutTo);
  return bytes;
}

struct HostileCase {
  const char* what;
  std::function<void(Spoil&)> spoil;
  int expected;
};

Bytes Deflated(const std::string& text) {
  Bytes out(compressBound(text.size()));
  uLongf length = out.size();
  EXPECT_EQ(compress2(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 1), Z_OK);
  out.resize(length);
  return out;
}

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
      {"parent folder, Windows style", [](Spoil& s) { s.name = "..\\evil.txt"; }, imaging::kArcCannotOpen},
      {"parent folder", [](Spoil& s) { s.name = "../evil.txt"; }, imaging::kArcCannotOpen},
      {"just dots", [](Spoil& s) { s.name = ".."; }, imaging::kArcCannotOpen},
      {"absolute path", [](Spoil& s) { s.name = "/tmp/evil.txt"; }, imaging::kArcCannotOpen},
      {"drive path", [](Spoil& s) { s.name = "C:\\evil.txt"; }, imaging::kArcCannotOpen},
      {"folder inside", [](Spoil& s) { s.name = "sub\\a.txt"; }, imaging::kArcCannotOpen},
      {"empty name", [](Spoil& s) { s.name = ""; }, imaging::kArcCannotOpen},
      {"name without terminator", [](Spoil& s) { s.name = std::string(32, 'n'); }, imaging::kArcCannotOpen},
      {"name not code page 932", [](Spoil& s) { s.name = "\x81\x7f.txt"; }, imaging::kArcCannotOpen},
      {"control character", [](Spoil& s) { s.name = "a\nb"; }, imaging::kArcCannotOpen},
      {"negative count", [](Spoil& s) { s.count = -1; }, imaging::kArcCannotOpen},
      {"count past the file", [](Spoil& s) { s.count = 1000000; }, imaging::kArcCannotOpen},
      {"data offset inside the directory", [](Spoil& s) { s.dataOffset = 40; }, imaging::kArcCannotOpen},
      {"data offset past the end", [](Spoil& s) { s.dataOffset = 9999; }, imaging::kArcCannotOpen},
      {"offset past the end", [](Spoil& s) { s.offset = 3; }, imaging::kArcCannotOpen},
      {"negative offset", [](Spoil& s) { s.offset = -64; }, imaging::kArcCannotOpen},
      {"size past the end", [](Spoil& s) { s.size = 0x7FFFFFFF; }, imaging::kArcCannotOpen},
      {"negative size", [](Spoil& s) { s.size = -5; }, imaging::kArcCannotOpen},
      {"cut inside the header", [](Spoil& s) { s.cutTo = 10; }, imaging::kArcCannotOpen},
      {"cut inside the directory", [](Spoil& s) { s.cutTo = 40; }, imaging::kArcCannotOpen},
      {"cut inside the data", [](Spoil& s) { s.cutTo = 66; }, imaging::kArcCannotOpen},
      {"compressed flag 2", [](Spoil& s) { s.compressed = 2; }, imaging::kArcCannotOpen},
      {"compressed flag 7", [](Spoil& s) { s.compressed = 7; }, imaging::kArcCannotOpen},
      {"compressed flag 0x100", [](Spoil& s) { s.compressed = 0x100; }, imaging::kArcCannotOpen},
      {"not a zlib stream", [](Spoil& s) { s.compressed = 1; }, imaging::kArcCodecFailed},
      {"zlib stream cut short",
       [](Spoil& s) {
         s.compressed = 1;
         s.data = Deflated("hello hello hello");
         s.data.resize(s.data.size() - 5);
         s.size = static_cast<std::int32_t>(s.data.size());
       },
       imaging::kArcCodecFailed},
  };
  return cases;
}

// Everything below a folder, as relative paths.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    paths.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(ArcUnpackAll, DamagedOrHostilePackagesFailCleanlyAndWriteNothing) {
  for (const HostileCase& c : HostileCases()) {
    testsupport::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directories(dir / "deep/out"));
    Spoil spoil;
    c.spoil(spoil);
    imaging_test::WriteBytes(dir / "bad.pkg", Build(spoil));
    std::string folder = dir / "deep/out";
    EXPECT_EQ(imaging::ArcUnpackFile(dir / "bad.pkg", folder), c.expected) << c.what;
    EXPECT_EQ(Tree(dir.Path()), (std::vector<std::string>{"bad.pkg", "deep", "deep/out"})) << c.what;
  }
}

TEST(ArcUnpackAll, TheUnspoiledPackageOfTheHostileCasesUnpacks) {
  // The same builder without a spoiled field: shows the cases above fail
  // for their own fault only.
  testsupport::TempDir dir;
  imaging_test::WriteBytes(dir / "good.pkg", Build(Spoil{}));
  std::string folder;
  ASSERT_EQ(imaging::ArcUnpackFile(dir / "good.pkg", folder), 0);
  EXPECT_EQ(ReadBytes(folder + "/a.txt"), Text("hello"));
  EXPECT_EQ(imaging::ArcDeleteFolder(folder), 0);
  Spoil deflated;
  deflated.compressed = 1;
  deflated.data = Deflated("hello");
  deflated.size = static_cast<std::int32_t>(deflated.data.size());
  imaging_test::WriteBytes(dir / "deflated.pkg", Build(deflated));
  folder = dir / "d";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(imaging::ArcUnpackFile(dir / "deflated.pkg", folder), 0);
  EXPECT_EQ(ReadBytes(folder + "/a.txt"), Text("hello"));
}

TEST(ArcUnpackAll, NeverWritesThroughALinkInTheFolder) {
  testsupport::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "out"));
  imaging_test::WriteBytes(dir / "outside.txt", Text("keep me"));
  ASSERT_EQ(::symlink((dir / "outside.txt").c_str(), (dir / "out/a.txt").c_str()), 0);
  imaging_test::WriteBytes(dir / "p.pkg", Build(Spoil{}));
  std::string folder = dir / "out";
  EXPECT_EQ(imaging::ArcUnpackFile(dir / "p.pkg", folder), imaging::kArcCannotOpen);
  EXPECT_EQ(ReadBytes(dir / "outside.txt"), Text("keep me"));
}

TEST(ArcExtractEntry, ChecksTheEntryAgainstTheFileItself) {
  // A caller's entry that was not read from this package.
  testsupport::TempDir dir;
  imaging_test::WriteBytes(dir / "p.pkg", Build(Spoil{}));
  platform::File file(dir / "p.pkg", platform::File::Mode::kRead);
  imaging::PackageHeader header;
  header.dataOffset = 64;
  imaging::PackageEntry entry;
  entry.name = "a.txt";
  entry.size = 6;  // one byte past the end
  EXPECT_EQ(imaging::ArcExtractEntry(file, header, entry, dir / "x"), imaging::kArcCannotOpen);
  entry.size = 5;
  EXPECT_EQ(imaging::ArcExtractEntry(file, header, entry, dir / "x"), 5);
  EXPECT_EQ(ReadBytes(dir / "x"), Text("hello"));
}

// Two members of 5 bytes each, "a.txt" and "b.txt" unless named, the
// second starting at `bOffset`.
Bytes TwoMembers(std::int32_t bOffset, const std::string& first = "a.txt", const std::string& second = "b.txt") {
  PackageImage image;
  image.Le32(2);
  image.Le32(16 + 2 * 48);
  image.Entry(0, 0, first, 5, 0);
  image.Entry(0, 0, second, 5, bOffset);
  image.Raw(Text("helloworld"));
  return image.Bytes();
}

TEST(ArcUnpackAll, EntriesThatShareBytesAreRefused) {
  for (const std::int32_t bOffset : {0, 2, 4}) {
    SCOPED_TRACE(bOffset);
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", TwoMembers(bOffset));
    std::string folder = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(imaging::ArcUnpackFile(dir / "p.pkg", folder), imaging::kArcCannotOpen);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  // Side by side they are fine, and so is an empty member anywhere.
  testsupport::TempDir dir;
  imaging_test::WriteBytes(dir / "p.pkg", TwoMembers(5));
  std::string folder = dir / "out";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(imaging::ArcUnpackFile(dir / "p.pkg", folder), 0);
  EXPECT_EQ(ReadBytes(folder + "/b.txt"), Text("world"));
  Spoil empty;
  empty.size = 0;
  imaging_test::WriteBytes(dir / "e.pkg", Build(empty));
  std::string other = dir / "e";
  ASSERT_TRUE(std::filesystem::create_directory(other));
  EXPECT_EQ(imaging::ArcUnpackFile(dir / "e.pkg", other), 0);
}

TEST(ArcExtractEntry, AMemberExpandingPastTheBoundStopsAndLeavesNothing) {
  testsupport::TempDir dir;
  Spoil bomb;
  bomb.compressed = 1;
  bomb.data = Deflated(std::string(3 << 20, 'x'));
  bomb.size = static_cast<std::int32_t>(bomb.data.size());
  imaging_test::WriteBytes(dir / "bomb.pkg", Build(bomb));
  const std::int64_t old = imaging::ArcSetMemberOutputLimit(1 << 20);
  std::string folder = dir / "out";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  EXPECT_EQ(imaging::ArcUnpackFile(dir / "bomb.pkg", folder), imaging::kArcCodecFailed);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // At the bound itself it is extracted.
  imaging::ArcSetMemberOutputLimit(3 << 20);
  EXPECT_EQ(imaging::ArcUnpackFile(dir / "bomb.pkg", folder), 0);
  EXPECT_EQ(std::filesystem::file_size(folder + "/a.txt"), std::uintmax_t{3} << 20);
  imaging::ArcSetMemberOutputLimit(old);
  EXPECT_EQ(old, imaging::kArcMemberOutputLimit);
}

// Members read into memory answer as extraction to a file does: the bytes
// written, the entry checked against the file, the bound kept, a damaged
// stream refused; after a failure the bytes are empty.
TEST(ArcExtractEntryToBytes, AnswersAsExtractionToAFileDoes) {
  Spoil stored;
  Spoil pastTheEnd;
  pastTheEnd.size = 6;
  Spoil deflated;
  deflated.compressed = 1;
  deflated.data = Deflated("hello hello hello");
  deflated.size = static_cast<std::int32_t>(deflated.data.size());
  Spoil damaged = deflated;
  damaged.data[4] ^= 0xFF;
  Spoil bomb;
  bomb.compressed = 1;
  bomb.data = Deflated(std::string(3 << 20, 'x'));
  bomb.size = static_cast<std::int32_t>(bomb.data.size());
  // A member holding these bytes as packed, deflated from `text`.
  const auto packed = [](const std::string& text, const std::function<void(Bytes&)>& spoil = {}) {
    Spoil member;
    member.compressed = 1;
    member.data = Deflated(text);
    if (spoil) spoil(member.data);
    member.size = static_cast<std::int32_t>(member.data.size());
    return member;
  };
  // Expanding a thousand times: far past the room a first try has.
  std::string runs;
  for (int i = 0; i < 40; ++i) runs += std::string(20000, static_cast<char>('a' + i % 26)) + std::to_string(i);
  // Expanding about five times, as the records of a page of many shapes:
  // past the first try's room, within the second's.
  std::string records;
  for (std::uint32_t i = 0; records.size() < (std::size_t{600} << 10); ++i) {
    const std::uint32_t values[] = {0, i % 7, i, 0x102030, 0x40A0F0 + i % 64, 8 + i % 6, 1, 0};
    records.append(reinterpret_cast<const char*>(values), sizeof values);
  }
  const std::string atTheBound(1 << 20, 'y');
  struct Case {
    const char* what;
    Spoil package;
    std::int64_t result;
    std::string bytes;
  };
  const Case cases[] = {
      {"stored", stored, 5, "hello"},
      {"one byte past the end", pastTheEnd, imaging::kArcCannotOpen, ""},
      {"deflated", deflated, 17, "hello hello hello"},
      {"damaged stream", damaged, imaging::kArcCodecFailed, ""},
      {"past the bound", bomb, imaging::kArcCodecFailed, ""},
      {"empty", packed(""), 0, ""},
      {"expanding a thousand times", packed(runs), static_cast<std::int64_t>(runs.size()), runs},
      {"expanding about five times", packed(records), static_cast<std::int64_t>(records.size()), records},
      {"exactly at the bound", packed(atTheBound), 1 << 20, atTheBound},
      {"one byte past the bound", packed(atTheBound + "y"), imaging::kArcCodecFailed, ""},
      {"bytes after the stream", packed("hello", [](Bytes& b) { b.insert(b.end(), {'j', 'u', 'n', 'k'}); }), 5,
       "hello"},
      {"check value cut off", packed("hello hello", [](Bytes& b) { b.resize(b.size() - 4); }),
       imaging::kArcCodecFailed, ""},
      {"check value wrong", packed("hello hello", [](Bytes& b) { b.back() ^= 1; }), imaging::kArcCodecFailed, ""},
  };
  const std::int64_t old = imaging::ArcSetMemberOutputLimit(1 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", Build(c.package));
    platform::File file(dir / "p.pkg", platform::File::Mode::kRead);
    imaging::PackageHeader header;
    header.dataOffset = 64;
    imaging::PackageEntry entry;
    entry.name = c.package.name;
    entry.size = c.package.size;
    entry.compressed = c.package.compressed;
    // Whatever the bytes held before is gone: nothing, or more than any
    // member here.
    for (const std::size_t before : {std::size_t{0}, std::size_t{1} << 21}) {
      std::string bytes(before, 'o');
      EXPECT_EQ(imaging::ArcExtractEntryToBytes(file, header, entry, bytes), c.result) << before;
      EXPECT_TRUE(bytes == c.bytes) << bytes.size() << " bytes, not " << c.bytes.size();
    }
    // The file way gives the same answer.
    EXPECT_EQ(imaging::ArcExtractEntry(file, header, entry, dir / "x"), c.result);
    // So does the package in memory, into a member buffer used again.
    const Bytes image = Build(c.package);
    platform::File inMemory;
    inMemory.OpenBytes(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), "p.pkg");
    imaging::MemberBytes member(1 << 21, 'o');
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(imaging::ArcExtractEntryToBytes(inMemory, header, entry, member), c.result) << pass;
      EXPECT_TRUE(imaging::ViewOf(member) == c.bytes) << member.size() << " bytes, not " << c.bytes.size();
    }
    // And into member bytes with no room yet, whose growth leaves the bytes
    // as they come: every try again starts from nothing.
    imaging::MemberBytes fresh;
    EXPECT_EQ(imaging::ArcExtractEntryToBytes(inMemory, header, entry, fresh), c.result);
    EXPECT_TRUE(imaging::ViewOf(fresh) == c.bytes) << fresh.size() << " bytes, not " << c.bytes.size();
  }
  imaging::ArcSetMemberOutputLimit(old);
}

TEST(ArcPackage, FindsMembersIgnoringCaseAndExtractsOnlyWhatIsAsked) {
  testsupport::TempDir dir;
  imaging_test::WriteBytes(dir / "p.pkg", TwoMembers(5));
  imaging::ArcPackage package;
  ASSERT_EQ(package.Open(dir / "p.pkg"), 0);
  EXPECT_EQ(package.Entries().size(), 2u);
  const imaging::PackageEntry* b = package.Find("B.TXT");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, "b.txt");
  EXPECT_EQ(package.Find("c.txt"), nullptr);
  EXPECT_EQ(package.Extract(*b, dir / "got"), 5);
  EXPECT_EQ(ReadBytes(dir / "got"), Text("world"));
  std::string bytes;
  EXPECT_EQ(package.ExtractToBytes(*package.Find("a.txt"), bytes), 5);
  EXPECT_EQ(bytes, "hello");
  imaging::ArcPackage missing;
  EXPECT_EQ(missing.Open(dir / "none.pkg"), imaging::kArcCannotOpen);
}

TEST(ArcReadDirectory, TwoMembersOfOneNameAreRefused) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  const Case cases[] = {
      {"SDOC.z4g", "SDOC.z4g", imaging::kArcCannotOpen},
      {"SDOC.z4g", "sdoc.Z4G", imaging::kArcCannotOpen},
      // Full-width letters fold as the reader's name lookup folds them.
      {"\x82\x60.txt", "\x82\x81.txt", imaging::kArcCannotOpen},
      {"SDOC.z4g", "SDOC.z4g ", imaging::kArcOk},
      {"a.txt", "b.txt", imaging::kArcOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", TwoMembers(5, c.first, c.second));
    imaging::ArcPackage package;
    EXPECT_EQ(package.Open(dir / "p.pkg"), c.expected);
    EXPECT_EQ(package.Entries().size(), c.expected == imaging::kArcOk ? 2u : 0u);
  }
}

// The directory's bounds against the file, at the first byte beyond it: a
// member that ends at the file's end opens and one a byte longer (or placed
// a byte later) does not; with no members, data may start at the end but
// not a byte past it. Opening reads only the directory, so each refusal is
// that bound's own (no later read could refuse in its place).
TEST(ArcReadDirectory, EachBoundRefusesTheFirstByteBeyondTheFile) {
  const struct {
    const char* what;
    void (*spoil)(Spoil&);
    int expected;
  } cases[] = {
      {"a member ending at the end", [](Spoil&) {}, imaging::kArcOk},
      {"a member a byte longer", [](Spoil& s) { s.size = 6; }, imaging::kArcCannotOpen},
      {"a member placed a byte later, ending at the end", [](Spoil& s) { s.offset = 1, s.size = 4; }, imaging::kArcOk},
      {"a member placed a byte later", [](Spoil& s) { s.offset = 1; }, imaging::kArcCannotOpen},
      {"no members, data at the end", [](Spoil& s) { s.count = 0, s.dataOffset = 69; }, imaging::kArcOk},
      {"no members, data a byte past the end", [](Spoil& s) { s.count = 0, s.dataOffset = 70; }, imaging::kArcCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spoil spoil;
    c.spoil(spoil);
    const Bytes bytes = Build(spoil);
    ASSERT_EQ(bytes.size(), 69u);
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", bytes);
    imaging::ArcPackage package;
    EXPECT_EQ(package.Open(dir / "p.pkg"), c.expected);
    EXPECT_EQ(package.Entries().size(), c.expected == imaging::kArcOk ? static_cast<std::size_t>(spoil.count) : 0u);
    // The entry's fields read from their places (offset 1 and size 4 apart).
    if (c.expected == imaging::kArcOk && spoil.count == 1 && package.Entries().size() == 1) {
      EXPECT_EQ(package.Entries()[0].name, "a.txt");
      EXPECT_EQ(package.Entries()[0].offset, spoil.offset);
      EXPECT_EQ(package.Entries()[0].size, spoil.size);
      EXPECT_EQ(package.Entries()[0].compressed, 0);
    }
  }
}

// A mebibyte of letters a to d drawn by a small random generator from the
// seed: bytes that level 1 packs poorly, unlike a run of one value.
std::string MixedLetters(std::uint32_t seed) {
  std::string mixed;
  for (int i = 0; i < (1 << 20); ++i) mixed += static_cast<char>('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 4);
  return mixed;
}

// One member `name` holding `text` deflated at level 1 (as every package
// writer deflates), `copies` times under names n0, n1, ... when more than one.
Bytes DeflatedMembers(const std::string& text, int copies = 1, const std::string& name = "a.txt") {
  const Bytes packed = Deflated(text);
  PackageImage image;
  image.Le32(copies);
  image.Le32(16 + 48 * copies);
  for (int i = 0; i < copies; ++i)
    image.Entry(0, 1, copies == 1 ? name : "n" + std::to_string(i), static_cast<std::int32_t>(packed.size()),
                static_cast<std::int32_t>(packed.size()) * i);
  for (int i = 0; i < copies; ++i) image.Raw(packed);
  return image.Bytes();
}

// What a member may come to: the ceiling its reader names, the ratio to its
// stored size no writer of packages reaches, and the package's total. Each
// refusal costs no more than its bound (counted in bytes expanded), and a
// member within every bound reads whole.
TEST(ArcPackage, EachMemberIsHeldToItsCeilingTheRatioAndThePackageTotal) {
  // Level 1 packs a run of one byte value about 230 to 1 at best; random
  // bytes of a small alphabet pack far worse.
  const std::string mixed = MixedLetters(7);
  const std::string run(std::size_t{8} << 20, '\0');
  struct Case {
    const char* what;
    Bytes package;
    std::int64_t ceiling;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"a run within the ratio and the ceiling", DeflatedMembers(run), std::int64_t{16} << 20,
       static_cast<std::int64_t>(run.size())},
      {"a run past the ceiling", DeflatedMembers(run), std::int64_t{4} << 20, imaging::kArcCodecFailed},
      {"mixed bytes at the ceiling", DeflatedMembers(mixed), 1 << 20, 1 << 20},
      {"mixed bytes a byte past the ceiling", DeflatedMembers(mixed + "a"), 1 << 20, imaging::kArcCodecFailed},
      {"a small member within its allowance", DeflatedMembers(std::string(60000, 'x')), 1 << 20, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", c.package);
    imaging::ArcPackage package;
    ASSERT_EQ(package.Open(dir / "p.pkg"), 0);
    const std::int64_t before = imaging::ArcBytesExpanded();
    std::string bytes;
    EXPECT_EQ(package.ExtractToBytes(package.Entries()[0], bytes, c.ceiling), c.expected);
    // The tries cost at most three times the bound: the room doubles up to
    // it.
    EXPECT_LE(imaging::ArcBytesExpanded() - before, 3 * c.ceiling);
    EXPECT_EQ(package.Extract(package.Entries()[0], dir / "x", c.ceiling), c.expected);
    EXPECT_EQ(std::filesystem::exists(dir / "x"), c.expected >= 0);
  }

  // Past the ratio: a stream that expands more than any writer's packs,
  // made at the best level (about a thousand to one).
  {
    testsupport::TempDir dir;
    const std::string zeros(std::size_t{64} << 20, '\0');
    Bytes packed(compressBound(zeros.size()));
    uLongf length = packed.size();
    ASSERT_EQ(compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9), Z_OK);
    packed.resize(length);
    ASSERT_GT(zeros.size() / packed.size(), static_cast<std::size_t>(imaging::kArcDeflateRatioLimit));
    PackageImage image;
    image.Le32(1);
    image.Le32(16 + 48);
    image.Entry(0, 1, "bomb.bin", static_cast<std::int32_t>(packed.size()), 0);
    image.Raw(packed);
    imaging_test::WriteBytes(dir / "p.pkg", image.Bytes());
    imaging::ArcPackage package;
    ASSERT_EQ(package.Open(dir / "p.pkg"), 0);
    const std::int64_t before = imaging::ArcBytesExpanded();
    std::string bytes;
    EXPECT_EQ(package.ExtractToBytes(package.Entries()[0], bytes), imaging::kArcCodecFailed);
    EXPECT_TRUE(bytes.empty());
    EXPECT_LE(imaging::ArcBytesExpanded() - before,
              3 * imaging::kArcDeflateRatioLimit * static_cast<std::int64_t>(packed.size()));
    std::string folder = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(imaging::ArcUnpackFile(dir / "p.pkg", folder), imaging::kArcCodecFailed);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }

  // The package's total: members each within their bounds, together past
  // what the package may come to (lowered here to three of them), read
  // through two views sharing the budget.
  {
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", DeflatedMembers(mixed, 5));
    imaging::ArcPackage package, second;
    ASSERT_EQ(package.Open(dir / "p.pkg"), 0);
    ASSERT_EQ(second.Open(dir / "p.pkg"), 0);
    package.UseBudget(std::make_shared<imaging::ArcOutputBudget>(std::int64_t{3} << 20));
    second.UseBudget(package.Budget());
    std::vector<std::int64_t> codes;
    for (const imaging::PackageEntry& entry : package.Entries()) {
      std::string bytes;
      codes.push_back((codes.size() % 2 ? second : package).ExtractToBytes(entry, bytes, 1 << 20));
    }
    EXPECT_EQ(codes, (std::vector<std::int64_t>{1 << 20, 1 << 20, 1 << 20, imaging::kArcCodecFailed,
                                                imaging::kArcCodecFailed}));
    // A package opened again has its own budget.
    ASSERT_EQ(second.Open(dir / "p.pkg"), 0);
    std::string bytes;
    EXPECT_EQ(second.ExtractToBytes(second.Entries()[4], bytes, 1 << 20), 1 << 20);
  }
}

// A member that expands past its first room is expanded once more, never
// a try again for each doubling of a room: into uncleared bytes (their
// first room four times the packed bytes, at least 64 KiB), the bytes it
// produces are the first room and the member, or, refused, the first room
// and its ceiling and one byte; into a string, which clears the room it
// grows by (its first room the packed bytes and an eighth, for bytes that
// hardly deflate), it is counted first and expanded into room of its exact
// size: the first room and the member twice, or, refused, the first room
// and its ceiling and the window it is counted through. What it reads is
// the member byte for byte, into either kind of buffer.
TEST(ArcPackage, AMemberPastItsFirstRoomIsExpandedOnceMore) {
  const std::string run(std::size_t{8} << 20, '\0');
  const std::string tail = std::string(std::size_t{3} << 20, 'z') + MixedLetters(11) + "end";
  const std::string fourMiB(std::size_t{4} << 20, 'q');
  struct Case {
    const char* what;
    std::string member;
    std::int64_t ceiling;
    bool read;
  };
  const Case cases[] = {
      {"a run within its ceiling", run, std::int64_t{16} << 20, true},
      {"a run and mixed letters ending at no power of two", tail, std::int64_t{16} << 20, true},
      {"a member as long as its ceiling", fourMiB, std::int64_t{4} << 20, true},
      {"a member a byte past its ceiling", fourMiB + "q", std::int64_t{4} << 20, false},
      {"a run twice its ceiling", run, std::int64_t{4} << 20, false},
  };
  const auto extract = [](imaging::ArcPackage& package, auto& bytes, const Case& c) {
    constexpr bool kString = std::is_same_v<std::decay_t<decltype(bytes)>, std::string>;
    constexpr std::int64_t kCountWindow = 128 * 1024;
    const std::int64_t stored = package.Entries()[0].size;
    const std::int64_t firstRoom = std::max<std::int64_t>(64 * 1024, kString ? stored + stored / 8 : 4 * stored);
    ASSERT_LT(firstRoom, static_cast<std::int64_t>(c.member.size())) << "the member must outgrow its first room";
    const std::int64_t before = imaging::ArcBytesExpanded();
    const std::int64_t read = package.ExtractToBytes(package.Entries()[0], bytes, c.ceiling);
    const std::int64_t expanded = imaging::ArcBytesExpanded() - before;
    if (c.read) {
      EXPECT_EQ(read, static_cast<std::int64_t>(c.member.size()));
      EXPECT_TRUE(std::string_view(bytes.data(), bytes.size()) == c.member);
      EXPECT_LE(expanded, firstRoom + (kString ? 2 : 1) * read);
    } else {
      EXPECT_EQ(read, imaging::kArcCodecFailed);
      EXPECT_TRUE(bytes.empty());
      EXPECT_LE(expanded, firstRoom + c.ceiling + (kString ? kCountWindow : 1));
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", DeflatedMembers(c.member));
    imaging::ArcPackage package;
    ASSERT_EQ(package.Open(dir / "p.pkg"), 0);
    std::string text;
    extract(package, text, c);
    imaging::MemberBytes member;
    extract(package, member, c);
  }
}

// A member read into a string is held once beside its packed bytes while
// it is expanded, whether it hardly deflates (a picture's own compressed
// bytes) or deflates well (a picture carrying megabytes of text): the
// kernel counts no room cleared ahead of the bytes, nor a second copy of
// them.
TEST(ArcPackage, AMemberReadIntoAStringIsHeldOnceBesideItsPackedBytes) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizer's memory counts too";
  std::string noise(std::size_t{12} << 20, '\0');
  std::uint32_t state = 7;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 23);
  std::string letters;
  for (int i = 0; i < 12; ++i) letters += MixedLetters(static_cast<std::uint32_t>(i + 1));
  constexpr std::int64_t kSlack = std::int64_t{2} << 20;
  for (const std::string* member : {&noise, &letters}) {
    SCOPED_TRACE(member == &noise ? "bytes that hardly deflate" : "letters that deflate");
    testsupport::TempDir dir;
    imaging_test::WriteBytes(dir / "p.pkg", DeflatedMembers(*member));
    imaging::ArcPackage package;
    ASSERT_EQ(package.Open(dir / "p.pkg"), 0);
    const std::int64_t packed = package.Entries()[0].size;
    std::string bytes;
    const testsupport::ResidentRise rise;
    ASSERT_TRUE(rise.Started()) << "the kernel's peak starts again from here";
    ASSERT_EQ(package.ExtractToBytes(package.Entries()[0], bytes, std::int64_t{64} << 20),
              static_cast<std::int64_t>(member->size()));
    EXPECT_LE(rise.Bytes(), packed + static_cast<std::int64_t>(member->size()) + kSlack);
    EXPECT_TRUE(bytes == *member);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// What the process may still map before its address space is full. Large
// blocks are mapped afresh, not taken from room earlier tests left free in
// the heap, so that they count against the limit whatever ran before.
void LimitAddressSpaceTo(std::size_t headroom) {
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit bound{limit, limit};
  ::setrlimit(RLIMIT_AS, &bound);
}

// A library listing reads the thumbnail of every file: one whose thumbnail
// text wants more memory than is left answers "no memory" (-1) for that
// file, never ends the program (an allocation failure while the text was
// decoded once went up uncaught). With little room it answers -1; with
// enough it reads the text.
TEST(ArcLoadFileThumbnail, RunningOutOfMemoryCostsOnlyThatThumbnail) {
  testsupport::TempDir dir;
  const std::string text(std::size_t{1} << 20, 'a');  // the ceiling of a thumbnail text
  const Bytes packed = Deflated(text);
  PackageImage image;
  image.Le32(1);
  image.Le32(16 + 48);
  image.Entry(1, 1, "thumb1.txt", static_cast<std::int32_t>(packed.size()), 0);
  image.Raw(packed);
  imaging_test::WriteBytes(dir / "page.z4g", image.Bytes());
  std::vector<int> answers;
  // From next to no room, by quarters of a megabyte through the room the
  // reading and the decoding need, to plenty.
  std::vector<std::size_t> headrooms = {std::size_t{64} << 10};
  for (std::size_t quarters = 4; quarters <= 24; ++quarters) headrooms.push_back(quarters << 18);
  headrooms.push_back(std::size_t{64} << 20);
  for (const std::size_t headroom : headrooms) {
    SCOPED_TRACE(headroom);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Whatever happens, the child ends here: an exception that escapes
      // answers 99.
      int code = 99;
      try {
        LimitAddressSpaceTo(headroom);
        std::string text1, text2;
        platform::Image picture;
        const int answer = imaging::ArcLoadFileThumbnail(dir / "page.z4g", "Z4G", text1, text2, picture, 64);
        code = answer == 0 && text1 != text ? 100 : answer & 0xFF;
      } catch (...) {
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    answers.push_back(static_cast<signed char>(WEXITSTATUS(status)));
  }
  // With next to no room even the package may not open (-9). (Room an
  // earlier test left free in the heap serves too: run alone, as each test
  // runs under CTest, the small rooms fail.)
  EXPECT_TRUE(answers.front() <= 0) << answers.front();
  EXPECT_EQ(answers.back(), 0);
  for (std::size_t i = 1; i < answers.size(); ++i)
    EXPECT_TRUE(answers[i] == 0 || answers[i] == imaging::kArcNoMemory) << headrooms[i] << ": " << answers[i];
}
#endif

// Readers on several threads share one package's budget: each may come to
// what is left when it begins and is charged what it cost, so members that
// together fit the budget all read, however far each one's own allowance
// (here ten times the budget) reaches.
TEST(ArcOutputBudget, ReadersOnSeveralThreadsEachGetWhatIsLeft) {
  const std::string mixed = MixedLetters(11);
  testsupport::TempDir dir;
  imaging_test::WriteBytes(dir / "p.pkg", DeflatedMembers(mixed, 8));
  auto budget = std::make_shared<imaging::ArcOutputBudget>((std::int64_t{17} << 20) / 2);
  std::vector<std::int64_t> read(8, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      imaging::ArcPackage view;
      if (view.Open(dir / "p.pkg") != imaging::kArcOk) return;
      view.UseBudget(budget);
      for (int k = 2 * t; k < 2 * t + 2; ++k) {
        std::string bytes;
        read[static_cast<std::size_t>(k)] = view.ExtractToBytes(view.Entries()[static_cast<std::size_t>(k)], bytes);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(read, std::vector<std::int64_t>(8, 1 << 20));
  EXPECT_EQ(budget->Left(), std::int64_t{1} << 19);
  // What is left is not enough for another member: it is refused as damaged
  // and charged what it cost.
  imaging::ArcPackage view;
  ASSERT_EQ(view.Open(dir / "p.pkg"), 0);
  view.UseBudget(budget);
  std::string bytes;
  EXPECT_EQ(view.ExtractToBytes(view.Entries()[0], bytes), imaging::kArcCodecFailed);
  EXPECT_EQ(budget->Left(), 0);
}

// Sets a folder's times an hour back, as a folder left long ago.
void MakeOld(const std::string& path) {
  const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A folder of the program's own form that carries the mark a real own
// folder carries (copied from this process's): one a process of this
// program left.
std::string MarkedLikeAnOwnFolder(const std::string& path) {
  std::filesystem::create_directory(path);
  const std::string own = platform::OwnTempFolder();
  for (const std::string& name : platform::ListDirectory(own, platform::ListKind::kFiles))
    std::filesystem::copy_file(platform::JoinPath(own, name), platform::JoinPath(path, name));
  return path;
}

// Processes of the program that ended without removing their own folders
// (with the folders they made inside) leave them to the next clean-up, in
// the temporary folder and in the private runtime folder; the folder of a
// process still running stays, and so does every folder the program
// cannot prove its own: another form, or this form without the mark (a
// user's "pennet-backup"), whatever its age.
TEST(ArcRemoveStaleTempFolders, RemovesFoldersOfEndedProcessesAndKeepsThoseInUse) {
  testsupport::TempDir tmp, runtime;
  testsupport::ScopedEnv env("TMPDIR", tmp.Path());
  testsupport::ScopedEnv session("XDG_RUNTIME_DIR", runtime.Path());
  // A process that made a folder (with a file in it) and ended.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string folder;
    if (imaging::ArcCreateTempFolder(folder) != 0) ::_exit(1);
    imaging_test::WriteBytes(folder + "/sdoc.Z4G", Text("page"));
    ::_exit(platform::FolderOf(platform::FolderOf(folder)) == tmp.Path() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> left = platform::ListDirectory(tmp.Path());
  ASSERT_EQ(left.size(), 1u);
  const std::string dead = tmp / left[0];
  MakeOld(dead);
  // This process's own folder and a folder in it, old but in use.
  std::string mine;
  ASSERT_EQ(imaging::ArcCreateTempFolder(mine), 0);
  MakeOld(platform::FolderOf(mine));
  MakeOld(mine);
  // Left a moment ago, in either place: it goes at once.
  const std::string fresh = MarkedLikeAnOwnFolder(tmp / "pennet-q1W2e3");
  const std::string inRuntime = MarkedLikeAnOwnFolder(runtime / "pennet-r4T5y6");
  // Folders the program cannot prove its own.
  const std::vector<std::string> others = {"pennet-backup", "pennet-a1b2c3", "crv0000abcd", "crvabc",
                                           "other12345678", "CRV12345678"};
  for (const std::string& other : others) {
    ASSERT_TRUE(std::filesystem::create_directory(tmp / other));
    testsupport::WriteText(tmp / (other + "/keep.txt"), "the user's");
    MakeOld(tmp / other);
  }
  EXPECT_EQ(imaging::ArcRemoveStaleTempFolders(), 3);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_FALSE(std::filesystem::exists(inRuntime));
  EXPECT_TRUE(std::filesystem::exists(mine));
  for (const std::string& other : others) EXPECT_EQ(testsupport::ReadText(tmp / (other + "/keep.txt")), "the user's");
  EXPECT_EQ(imaging::ArcDeleteFolder(mine), 0);
}

// Processes killed while their folders were in use: the next clean-up
// removes every own folder whose owner is gone at once, with the folders
// and files inside (a save's folder holds the figures' own folders), and
// keeps the folder of the process running it.
TEST(ArcRemoveStaleTempFolders, AKilledProcesssFoldersGoAtOnceWithWhatTheyHold) {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv env("TMPDIR", tmp.Path());
  for (int killed = 0; killed < 3; ++killed) {
    testsupport::KillWhenReady([](int ready) {
      std::string folder, inner;
      if (imaging::ArcCreateTempFolder(folder) != 0) ::_exit(1);
      imaging_test::WriteBytes(folder + "/sdoc.Z4G", Text("page"));
      inner = folder;
      if (imaging::ArcCreateTempFolder(inner) != 0) ::_exit(1);
      imaging_test::WriteBytes(inner + "/data1_.Z4T", Text("scene"));
      testsupport::SayReady(ready);
    });
  }
  ASSERT_EQ(platform::ListDirectory(tmp.Path()).size(), 3u);
  std::string mine;
  ASSERT_EQ(imaging::ArcCreateTempFolder(mine), 0);
  const std::string own = platform::FileNameOf(platform::OwnTempFolder());
  EXPECT_EQ(imaging::ArcRemoveStaleTempFolders(), 3);
  EXPECT_EQ(platform::ListDirectory(tmp.Path()), std::vector<std::string>{own});
  EXPECT_TRUE(platform::IsDirectory(mine));
}

}  // namespace
