// Package members read as streams (ArcPackage::ExtractToStream): made as far
// as their reader asks and no further, held to the bounds of an extraction
// as they are made, charged to the package's budget as they go, and a
// package inside a member read the same way.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/File.h"
#include "support/TempDir.h"

namespace {

using imaging_test::PackageImage;
using Bytes = std::vector<std::uint8_t>;

std::string Pattern(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 7);
  }
  return out;
}

Bytes Deflated(const std::string& text, int level) {
  Bytes packed(compressBound(text.size()));
  uLongf length = packed.size();
  EXPECT_EQ(compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), level), Z_OK);
  packed.resize(length);
  return packed;
}

// A package of one member holding the bytes, deflated or stored.
Bytes OneMember(const Bytes& stored, bool compressed, const std::string& name = "m.bin") {
  PackageImage image;
  image.Le32(1);
  image.Le32(16 + 48);
  image.Entry(0, compressed ? 1 : 0, name, static_cast<std::int32_t>(stored.size()), 0);
  image.Raw(stored);
  return image.Bytes();
}

// Reads the stream to its end in pieces; the bytes it gave.
std::string ReadAll(platform::FileSource& source) {
  std::string out;
  char piece[65536];
  for (std::size_t got = 0; (got = source.Pull(piece, sizeof piece)) > 0;) out.append(piece, got);
  return out;
}

struct Opened {
  testsupport::TempDir dir;
  imaging::ArcPackage package;
};

std::unique_ptr<Opened> OpenPackage(const Bytes& bytes) {
  auto opened = std::make_unique<Opened>();
  imaging_test::WriteBytes(opened->dir / "p.pkg", bytes);
  EXPECT_EQ(opened->package.Open(opened->dir / "p.pkg"), 0);
  return opened;
}

// A reader that asks for the member's first bytes costs those bytes,
// however much the member holds, deflated or stored; read to its end the
// stream gives the member whole.
TEST(ArcMemberStream, MakesOnlyWhatItsReaderAsksFor) {
  const std::string text = Pattern(std::size_t{4} << 20);
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed ? "deflated" : "stored");
    const Bytes stored = compressed ? Deflated(text, 1) : Bytes(text.begin(), text.end());
    auto opened = OpenPackage(OneMember(stored, compressed));
    std::unique_ptr<platform::FileSource> stream;
    ASSERT_EQ(opened->package.ExtractToStream(opened->package.Entries()[0], imaging::kArcSceneLimit, stream), 0);
    const std::int64_t before = imaging::ArcBytesExpanded();
    platform::File file;
    file.OpenSource(std::move(stream), "m.bin");
    char head[1000];
    ASSERT_EQ(file.Read(head, sizeof head), sizeof head);
    EXPECT_EQ(std::string(head, sizeof head), text.substr(0, sizeof head));
    EXPECT_EQ(imaging::ArcBytesExpanded() - before, 1000);
    EXPECT_EQ(opened->package.Budget()->Left(), imaging::kArcPackageOutputLimit - 1000) << "charged as made";
    std::unique_ptr<platform::FileSource> rest = file.ReleaseSource();
    EXPECT_EQ(std::string(head, sizeof head) + ReadAll(*rest), text);
    EXPECT_FALSE(rest->RanOutOfMemory());
  }
}

// The bounds of an extraction end the stream where they are reached: the
// ceiling of the member's kind, the ratio to its stored size, what is left
// of the package's budget when it begins, and stored bytes that end before
// the deflated stream does.
TEST(ArcMemberStream, EndsWhereABoundIsReached) {
  const std::string text = Pattern(std::size_t{2} << 20);
  const Bytes deflated = Deflated(text, 1);
  const std::string zeros(std::size_t{64} << 20, '\0');
  const Bytes zerosDeflated = Deflated(zeros, 9);
  ASSERT_GT(zeros.size() / zerosDeflated.size(), static_cast<std::size_t>(imaging::kArcDeflateRatioLimit));
  Bytes cut = deflated;
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    Bytes package;
    std::int64_t ceiling;
    std::int64_t budget;  // what is left of it when the stream begins
    std::int64_t gives;   // bytes before the stream ends
  };
  const std::int64_t byRatio = imaging::kArcDeflateRatioLimit * static_cast<std::int64_t>(zerosDeflated.size());
  const Case cases[] = {
      {"within every bound", OneMember(deflated, true), 4 << 20, imaging::kArcPackageOutputLimit, 2 << 20},
      {"past the ceiling", OneMember(deflated, true), 1 << 20, imaging::kArcPackageOutputLimit, 1 << 20},
      {"stored, past the ceiling", OneMember(Bytes(text.begin(), text.end()), false), 1 << 20,
       imaging::kArcPackageOutputLimit, 1 << 20},
      {"past the ratio", OneMember(zerosDeflated, true), std::int64_t{512} << 20, imaging::kArcPackageOutputLimit,
       byRatio},
      {"past what is left of the budget", OneMember(deflated, true), 4 << 20, 300000, 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = OpenPackage(c.package);
    opened->package.UseBudget(std::make_shared<imaging::ArcOutputBudget>(c.budget));
    std::unique_ptr<platform::FileSource> stream;
    ASSERT_EQ(opened->package.ExtractToStream(opened->package.Entries()[0], c.ceiling, stream), 0);
    const std::string got = ReadAll(*stream);
    EXPECT_EQ(static_cast<std::int64_t>(got.size()), c.gives);
    EXPECT_EQ(got, (c.package == OneMember(zerosDeflated, true) ? zeros : text).substr(0, got.size()));
    EXPECT_EQ(opened->package.Budget()->Left(), std::max<std::int64_t>(c.budget - c.gives, 0));
    EXPECT_EQ(stream->MostLeft(), 0);
  }
  // Stored bytes cut in the middle of the deflated stream: the bytes that
  // could be made, then the end.
  auto opened = OpenPackage(OneMember(cut, true));
  std::unique_ptr<platform::FileSource> stream;
  ASSERT_EQ(opened->package.ExtractToStream(opened->package.Entries()[0], 4 << 20, stream), 0);
  const std::string got = ReadAll(*stream);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), text.size());
  EXPECT_EQ(got, text.substr(0, got.size()));
}

// The inner package's bytes followed by 32 MB of zeros, deflated as the
// one member of an outer package on disk, and opened on that member's
// stream with the outer package's budget; `before` is ArcBytesExpanded
// before the outer member was first read.
struct Nested {
  std::unique_ptr<Opened> outer;
  imaging::ArcPackage package;
  std::int64_t before = 0;
};

std::unique_ptr<Nested> OpenInsideAMember(const Bytes& inner) {
  std::string innerBytes(inner.begin(), inner.end());
  innerBytes.append(std::size_t{32} << 20, '\0');
  auto nested = std::make_unique<Nested>();
  nested->outer = OpenPackage(OneMember(Deflated(innerBytes, 9), true, "inner.pkg"));
  imaging::ArcPackage& outer = nested->outer->package;
  nested->before = imaging::ArcBytesExpanded();
  std::unique_ptr<platform::FileSource> member;
  EXPECT_EQ(outer.ExtractToStream(outer.Entries()[0], imaging::kArcSceneLimit, member), 0);
  EXPECT_EQ(nested->package.OpenStream(std::move(member), "inner.pkg"), 0);
  nested->package.UseBudget(outer.Budget());
  return nested;
}

// A package inside a member, opened on the member's stream: its members
// are found and read in any order, each as a stream of its own, and what
// lies after the member read is never made, however much of it there is.
TEST(ArcMemberStream, APackageInsideAMemberIsReadAsFarAsItsMembersGo) {
  const std::string first = Pattern(5000), second = Pattern(300000);
  PackageImage inner;
  const Bytes firstDeflated = Deflated(first, 1);
  inner.Le32(2);
  inner.Le32(16 + 2 * 48);
  inner.Entry(1, 1, "thumb1.txt", static_cast<std::int32_t>(firstDeflated.size()), 0);
  inner.Entry(0, 0, "data.bin", static_cast<std::int32_t>(second.size()),
              static_cast<std::int32_t>(firstDeflated.size()));
  inner.Raw(firstDeflated);
  inner.Raw(Bytes(second.begin(), second.end()));
  const auto opened = OpenInsideAMember(inner.Bytes());
  imaging::ArcPackage& nested = opened->package;
  ASSERT_EQ(nested.Entries().size(), 2u);
  // The later member first, then the earlier one.
  std::unique_ptr<platform::FileSource> data;
  ASSERT_EQ(nested.ExtractToStream(*nested.Find("DATA.BIN"), imaging::kArcSceneLimit, data), 0);
  EXPECT_EQ(ReadAll(*data), second);
  std::string thumb;
  EXPECT_EQ(nested.ExtractToBytes(*nested.Find("thumb1.txt"), thumb), static_cast<std::int64_t>(first.size()));
  EXPECT_EQ(thumb, first);
  const std::int64_t expanded = imaging::ArcBytesExpanded() - opened->before;
  // The inner package's bytes (the outer stream), and its members' bytes.
  EXPECT_LE(expanded, static_cast<std::int64_t>(inner.Bytes().size() + first.size() + second.size()) + (1 << 20));
  EXPECT_EQ(opened->outer->package.Budget()->Left(), imaging::kArcPackageOutputLimit - expanded);
}

// A deflated member of a package read from a stream is inflated as its
// reader asks, never read whole first: its directory may claim more stored
// bytes than the member's deflated stream holds (here 16 MB of the zeros
// after the inner package), and making those to read it whole would cost
// them, however little the member holds.
TEST(ArcMemberStream, AMemberOfAPackageReadFromAStreamIsMadeOnlyAsFarAsItsDeflatedBytesGo) {
  const std::string text = Pattern(300000);
  const Bytes deflated = Deflated(text, 1);
  ASSERT_LT(text.size(), 4 * deflated.size()) << "a member that would fit a whole try's room";
  constexpr std::int64_t kClaimedPast = std::int64_t{16} << 20;
  PackageImage inner;
  inner.Le32(1);
  inner.Le32(16 + 48);
  inner.Entry(0, 1, "data.bin", static_cast<std::int32_t>(deflated.size() + kClaimedPast), 0);
  inner.Raw(deflated);
  const auto opened = OpenInsideAMember(inner.Bytes());
  ASSERT_EQ(opened->package.Entries().size(), 1u);
  std::unique_ptr<platform::FileSource> data;
  ASSERT_EQ(opened->package.ExtractToStream(opened->package.Entries()[0], imaging::kArcSceneLimit, data), 0);
  EXPECT_TRUE(ReadAll(*data) == text);
  EXPECT_FALSE(data->RanOutOfMemory());
  const std::int64_t expanded = imaging::ArcBytesExpanded() - opened->before;
  EXPECT_LE(expanded, static_cast<std::int64_t>(inner.Bytes().size() + text.size()) + (1 << 20))
      << "expanded " << expanded;
  EXPECT_EQ(opened->outer->package.Budget()->Left(), imaging::kArcPackageOutputLimit - expanded);
}

}  // namespace
