/*
 * Tests saving and opening page files with SaveSDoc and LoadSDoc, checked against a package reader
 * of the test's own. ReadPackage splits a file into its header words and members using the 16-byte
 * header and 48-byte directory entries, and Content inflates members stored deflated. Together
 * they let tests compare what the writer stored with what WritePageFolder says it meant to store.
 * The fixture points TMPDIR at a private folder so each test can check that nothing was left
 * there. Other tests pack folders by hand, cut or alter bytes, lower file-size limits or shrink
 * the temporary file system, then check codes, messages, kept files and untouched pages.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PageFixtures.h"
#include "PageTestSupport.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/LeftBehind.h"
#include "support/TempDir.h"

namespace {

using page::SDoc;
using pagetest::Bytes;
using pagetest::LeBytes;

// ---- a reader of page files written for this test only ----------------------------

struct Member {
  // Read from the entry's first 16-bit word; any non-zero value counts as set.
  bool thumbnail = false;
  // Read from the entry's second 16-bit word; when set, Content treats bytes as one zlib stream.
  bool compressed = false;
  Bytes bytes;  // as stored
};

// Members are keyed by name, so an entry repeating a name replaces the earlier bytes while order
// lists the name twice.
struct Package {
  // The header's first two 32-bit words; the round-trip test expects 6 and 1 from SaveSDoc.
  std::int32_t caller[2] = {};
  std::vector<std::string> order;  // member names in directory order
  std::map<std::string, Member> members;
};

// Assembles four bytes little-endian, e.g. 10 00 00 00 gives 16. The top byte is widened to uint32
// before the 24-bit shift so a byte of 0x80 or more does not shift into int's sign bit. There is
// no bounds check; callers keep at + 3 inside b.
std::int32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads the 16-byte header and the 48-byte entries; fails the test on any
// count or offset that does not fit the file.
Package ReadPackage(const Bytes& file) {
  Package package;
  // A file shorter than the header records a failure and yields an empty package instead of
  // reading past the end.
  EXPECT_GE(file.size(), 16u);
  if (file.size() < 16) return package;
  package.caller[0] = Le32(file, 0);
  package.caller[1] = Le32(file, 4);
  // Entry count at offset 8 and start of the data region at offset 12; the region must begin right
  // after the directory, e.g. 4 entries give 16 + 48 * 4 = 208.
  const std::int32_t count = Le32(file, 8);
  const std::int32_t dataOffset = Le32(file, 12);
  EXPECT_EQ(dataOffset, 16 + 48 * count);
  // Entry layout: bytes 0-1 thumbnail flag, 2-3 compressed flag, 4-35 name, 36 size, 40 offset
  // from the data region, 44 a word that must be zero.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t at = 16 + 48 * static_cast<std::size_t>(i);
    // Entries are contiguous, so once one is cut off every later one is too; reading stops there.
    if (at + 48 > file.size()) {
      ADD_FAILURE() << "directory past the end";
      break;
    }
    Member member;
    member.thumbnail = (file[at] | file[at + 1] << 8) != 0;
    member.compressed = (file[at + 2] | file[at + 3] << 8) != 0;
    // strnlen caps the name at the 32-byte field, so a name with no NUL cannot run on into the
    // size word.
    const std::string name(reinterpret_cast<const char*>(&file[at + 4]),
                           strnlen(reinterpret_cast<const char*>(&file[at + 4]), 32));
    const std::int32_t size = Le32(file, at + 36);
    const std::int32_t offset = Le32(file, at + 40);
    EXPECT_EQ(Le32(file, at + 44), 0);
    // Offsets count from the data region, e.g. dataOffset 208 and offset 100 start the member at
    // byte 308.
    const std::size_t begin = static_cast<std::size_t>(dataOffset) + static_cast<std::size_t>(offset);
    // A member whose data runs past the end is reported and left out of order and members, but
    // later entries are still read.
    if (begin + static_cast<std::size_t>(size) > file.size()) {
      ADD_FAILURE() << name << " past the end";
      continue;
    }
    member.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(begin),
                        file.begin() + static_cast<std::ptrdiff_t>(begin + static_cast<std::size_t>(size)));
    package.order.push_back(name);
    package.members[name] = std::move(member);
  }
  return package;
}

// A member's content: one zlib stream, or the bytes as they are.
Bytes Content(const Member& member) {
  if (!member.compressed) return member.bytes;
  // The first guess is four times the stored size plus 1024 bytes; the loop doubles it whenever it
  // fills.
  Bytes out(member.bytes.size() * 4 + 1024);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(member.bytes.data());
  z.avail_in = static_cast<uInt>(member.bytes.size());
  int rc = Z_OK;
  // Each pass points next_out at the unwritten tail. The loop ends on Z_STREAM_END, or on any
  // other result such as running out of input, which the check below reports.
  while (rc == Z_OK) {
    // total_out equal to the size means the last call filled the buffer. For example, a 10-byte
    // member grows 1064 to 2128.
    if (z.total_out == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  // Trims the buffer to the bytes inflate actually produced.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// ---- fixture ------------------------------------------------------------------------

class PageFileTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tmpDir_ exists before tmp_ reads its path and sets
  // TMPDIR for the fixture's lifetime.
  PageFileTest() : tmp_("TMPDIR", tmpDir_.Path()) {}

  // The page stream and members the writer means to store for the page.
  std::map<std::string, Bytes> Intended(const SDoc& doc) {
    // WritePageFolder writes the page stream and member files into a folder; each file, keyed by
    // its name, becomes the reference the package must match.
    const std::string folder = Folder("intended");
    page::WritePageFolder(doc, folder);
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files[entry.path().filename().string()] = testsupport::TempDir::ReadAll(entry.path().string());
    return files;
  }

  // A new folder of the test's own (not in the code's temporary folder).
  std::string Folder(const std::string& name) {
    // Made under dir_, not tmpDir_, so TempFolderIsEmpty never counts these folders.
    const std::string path = dir_.File(name);
    std::filesystem::create_directory(path);
    return path;
  }

  bool TempFolderIsEmpty() const {
    // Each path found under tmpDir_ is reported as its own failure; the result is true only when
    // there are none.
    const std::vector<std::string> left = testsupport::LeftBehind(tmpDir_.Path());
    for (const std::string& path : left) ADD_FAILURE() << "left behind: " << path;
    return left.empty();
  }

  testsupport::TempDir dir_;
  testsupport::TempDir tmpDir_;  // the temporary folder of the code under test
  testsupport::ScopedEnv tmp_;
};

// Builds the every-shape page plus both thumbnail texts and a 70 by 70, 32-bit image of one
// colour, so saves write thumbnail members.
std::unique_ptr<SDoc> PageWithThumbnail() {
  auto doc = pagetest::MakeEveryShapePage();
  doc->thumbText1 = "表紙";
  doc->thumbText2 = "第一話の扉";
  doc->thumbImage.Create(70, 70, 32);
  doc->thumbImage.Fill(platform::Bgra{0, 128, 255, 255});
  return doc;
}

// ---- round trip ----------------------------------------------------------------------

TEST_F(PageFileTest, PageComesBackFromItsFileObjectByObject) {
  const auto original = PageWithThumbnail();
  const std::string path = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*original, path), 0);
  SDoc back;
  // Starts non-empty so the check below proves a clean open sets the notice to empty.
  std::string notice = "unset";
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(back.GetObjectCount(), original->GetObjectCount());
  // Objects are compared one at a time first so a failure names the index, then the whole page is
  // compared.
  for (int i = 0; i < back.GetObjectCount(); ++i)
    EXPECT_EQ(pagetest::DumpObject(*back.GetObject(i)), pagetest::DumpObject(*original->GetObject(i))) << i;
  EXPECT_EQ(pagetest::DumpPage(back), pagetest::DumpPage(*original));
  EXPECT_EQ(back.thumbText1, "表紙");
  EXPECT_EQ(back.thumbText2, "第一話の扉");
  EXPECT_EQ(back.thumbImage.Width(), 70);
  EXPECT_TRUE(TempFolderIsEmpty()) << "saving and opening leave no temporary folders";
}

TEST_F(PageFileTest, IndependentReaderFindsWhatTheWriterMeant) {
  const auto doc = PageWithThumbnail();
  const std::string path = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  const Package package = ReadPackage(testsupport::TempDir::ReadAll(path));
  EXPECT_EQ(package.caller[0], 6);
  EXPECT_EQ(package.caller[1], 1);
  // Thumbnail members come first and say so.
  ASSERT_GE(package.order.size(), 4u);
  // The first three members in directory order must carry the thumbnail flag.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(package.members.at(package.order[i]).thumbnail) << package.order[i];
  // Compared after Content, so this holds whether or not the writer deflated the member.
  EXPECT_EQ(Content(package.members.at("thumb1.txt")), (Bytes{0x95, 0x5C, 0x8E, 0x86}));  // "表紙"
  const Bytes jpeg = Content(package.members.at("thumb3.jpg"));
  ASSERT_GE(jpeg.size(), 2u);
  // 0xFF 0xD8 is the JPEG start-of-image marker.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);

  // Each file the writer intends must be present, unflagged and equal after inflating; with the
  // count check below, exactly three thumbnail members remain extra.
  const std::map<std::string, Bytes> intended = Intended(*doc);
  for (const auto& [name, bytes] : intended) {
    ASSERT_TRUE(package.members.count(name)) << name;
    EXPECT_FALSE(package.members.at(name).thumbnail) << name;
    EXPECT_EQ(Content(package.members.at(name)), bytes) << name;
  }
  EXPECT_EQ(package.members.size(), intended.size() + 3);
}

TEST_F(PageFileTest, KeptFiguresSurviveAnotherSave) {
  // A page holding a 3D figure, packed the way the program writes pages.
  LeBytes figure;
  // Builds object 1000 as a kFig3D figure with fixed field bytes; its member data1000_.Z4T is
  // written beside the stream.
  pagetest::ObjectHead(figure, 1000, page::kFig3D).Int(3).Byte(7).Byte(8).Byte(9).Int(0);
  const Bytes stream = pagetest::OnePage(figure.Get(), 1);
  const std::string folder = Folder("figure");
  testsupport::WriteText(folder + "/" + page::kPageStreamName, std::string(stream.begin(), stream.end()));
  testsupport::WriteText(folder + "/data1000_.Z4T", "a scene");
  const std::string path = dir_.File("figure.Z4G");
  // Packed straight from the folder with the page caller bytes, without going through SaveSDoc.
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);

  SDoc doc;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(doc, path, &notice), 0);
  // The open succeeds but reports damaged data through the notice.
  EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
  const std::string again = dir_.File("again.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, again), 0);
  const Package package = ReadPackage(testsupport::TempDir::ReadAll(again));
  // The re-saved stream and scene member equal the hand-made bytes exactly, so the figure is
  // carried through unchanged.
  EXPECT_EQ(Content(package.members.at(page::kPageStreamName)), stream);
  EXPECT_EQ(Content(package.members.at("data1000_.Z4T")), Bytes({'a', ' ', 's', 'c', 'e', 'n', 'e'}));
}

// ---- failures -------------------------------------------------------------------------

TEST_F(PageFileTest, AFailedSaveKeepsThePreviousFile) {
  const std::string path = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*PageWithThumbnail(), path), 0);
  const Bytes before = testsupport::TempDir::ReadAll(path);

  auto bad = pagetest::MakeEveryShapePage();
  // Encoding this label fails during the save.
  bad->GetObject(3)->label = "\xF0\x9F\x98\x80";  // no Shift-JIS form
  EXPECT_EQ(page::SaveSDoc(*bad, path), page::kResultFileIo);
  EXPECT_EQ(testsupport::TempDir::ReadAll(path), before);
  // dir_ must hold page.Z4G and nothing else.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1) << "no temporary left beside it";
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, AWriteFailingPartWayKeepsThePreviousFile) {
  const std::string path = dir_.File("page.Z4G");
  auto first = PageWithThumbnail();
  ASSERT_EQ(page::SaveSDoc(*first, path), 0);
  const Bytes before = testsupport::TempDir::ReadAll(path);

  // The second version is larger, so any limit below its size stops the
  // one file the save writes, its package.
  auto second = PageWithThumbnail();
  // Forty extra rectangles make the second version larger than the first.
  for (int i = 0; i < 40; ++i) pagetest::AddShape(*second, std::make_unique<page::SFigRect>(), -1, page::PropSCVal());
  // Saved once to a separate file only to learn its full size, then removed so dir_ again holds
  // only path.
  const std::string probe = dir_.File("probe.Z4G");
  ASSERT_EQ(page::SaveSDoc(*second, probe), 0);
  const std::uintmax_t fullSize = std::filesystem::file_size(probe);
  std::filesystem::remove(probe);
  ASSERT_GT(fullSize, before.size());

  // Limits: 16 bytes (the header only), half the old file, one byte past the old size (a save
  // writing over the file in place would already have changed it), and one byte short of the full
  // size.
  for (const std::uintmax_t limit : {std::uintmax_t{16}, before.size() / 2, before.size() + 1, fullSize - 1}) {
    int code = 0;
    {
      // The limit ends with this block, so the reads and counts below run without it.
      testsupport::ScopedFileSizeLimit small(limit);
      code = page::SaveSDoc(*second, path);
    }
    EXPECT_LT(code, 0) << "limit " << limit;
    EXPECT_FALSE(page::ErrorMessageOfCode(code).empty());
    EXPECT_EQ(testsupport::TempDir::ReadAll(path), before) << "limit " << limit;
    EXPECT_EQ(dir_.CountFiles(), 1) << "no temporary left beside it, limit " << limit;
  }
  EXPECT_TRUE(TempFolderIsEmpty());
  SDoc back;
  // The kept file still opens to the first version.
  ASSERT_EQ(page::LoadSDoc(back, path), 0);
  EXPECT_EQ(pagetest::DumpPage(back), pagetest::DumpPage(*first));
}

TEST_F(PageFileTest, DamagedAndTruncatedFilesFailWithACodeAndMessage) {
  const std::string good = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*PageWithThumbnail(), good), 0);
  const Bytes bytes = testsupport::TempDir::ReadAll(good);

  SDoc doc;
  // The page gets an object and a title before any load, so each failed load must leave both as
  // they were.
  doc.AddObject(std::make_unique<page::SObj>(), -1, 5);
  doc.GetObject(0)->SetFig(std::make_unique<page::SFigRect>(), true);
  doc.thumbText1 = "unchanged";
  const std::string before = pagetest::DumpPage(doc);
  // Cut inside the header, the directory, the thumbnails and the stream.
  for (const std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
    // Write replaces cut.Z4G on each pass.
    const std::string path = dir_.Write("cut.Z4G", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    const int code = page::LoadSDoc(doc, path);
    EXPECT_LT(code, 0) << "cut at " << length;
    EXPECT_FALSE(page::ErrorMessageOfCode(code).empty());
  }
  EXPECT_EQ(pagetest::DumpPage(doc), before);
  EXPECT_EQ(doc.thumbText1, "unchanged");
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, ChangedBytesInThePackageFailWithACodeOrOpen) {
  const std::string good = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*PageWithThumbnail(), good), 0);
  const Bytes bytes = testsupport::TempDir::ReadAll(good);
  // End of the directory from the entry count, e.g. 5 entries give 16 + 48 * 5 = 256.
  const std::size_t directoryEnd = 16 + 48 * static_cast<std::size_t>(Le32(bytes, 8));
  ASSERT_LT(directoryEnd, bytes.size());
  int failed = 0;
  // Every byte of the header and the directory, then a sample of the
  // compressed members.
  for (std::size_t at = 0; at < bytes.size(); at += at < directoryEnd ? 1 : 37) {
    Bytes changed = bytes;
    // Even offsets become 0xFF and odd offsets get their top bit flipped, so both kinds of change
    // are tried.
    changed[at] = at % 2 ? static_cast<unsigned char>(changed[at] ^ 0x80) : 0xFF;
    const std::string path = dir_.Write("changed.Z4G", changed);
    SDoc doc;
    const int code = page::LoadSDoc(doc, path);
    // A change LoadSDoc tolerates is allowed; only failures are checked.
    if (code == 0) continue;
    ++failed;
    EXPECT_LT(code, 0) << "byte " << at;
    EXPECT_FALSE(page::ErrorMessageOfCode(code).empty());
    // A failed load leaves the fresh page empty, thumbnail text included.
    EXPECT_EQ(doc.GetObjectCount(), 0) << "byte " << at;
    EXPECT_EQ(doc.thumbText1, "") << "byte " << at;
  }
  // At least one change must fail, so the loop is not vacuous.
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(TempFolderIsEmpty());
}

// Opening reads: whatever the damage, the message is never the one of a
// failed write.
TEST_F(PageFileTest, ReadingADamagedFileNeverReportsAWriteFailure) {
  const std::string good = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*PageWithThumbnail(), good), 0);
  const Bytes bytes = testsupport::TempDir::ReadAll(good);
  // String ids are compared rather than codes, so any code sharing the write-failure message also
  // fails the check.
  const int writeMessage = page::ErrorStringId(page::kResultCompressWrite);
  // Every 37th byte from offset 200 flipped, then single flipped bytes
  // through the compressed members.
  std::vector<Bytes> damaged;
  Bytes everyOther = bytes;
  // One file with every 37th byte from offset 200 inverted.
  for (std::size_t at = 200; at < everyOther.size(); at += 37) everyOther[at] ^= 0xFF;
  damaged.push_back(everyOther);
  // Then one file per change: a single byte XORed with 0x5A, every 53rd byte from offset 200.
  for (std::size_t at = 200; at < bytes.size(); at += 53) {
    Bytes changed = bytes;
    changed[at] ^= 0x5A;
    damaged.push_back(changed);
  }
  int failed = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SDoc doc;
    const int code = page::LoadSDoc(doc, dir_.Write("flipped.Z4G", damaged[i]));
    if (code == 0) continue;
    ++failed;
    EXPECT_NE(page::ErrorStringId(code), writeMessage) << "case " << i << " code " << code;
    // Only these two codes are accepted for a damaged read.
    EXPECT_TRUE(code == page::kResultDamaged || code == page::kResultCannotOpen) << "case " << i << " code " << code;
  }
  // The first case flips the page stream's offset in the directory: a
  // package whose directory is unsound, so damaged (its thumbnails are no
  // longer read first).
  SDoc doc;
  EXPECT_EQ(page::LoadSDoc(doc, dir_.Write("flipped.Z4G", damaged[0])), page::kResultDamaged);
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, APackageWithoutOrWithADamagedPageStreamFails) {
  // A package with only readme.txt has no page stream and gives kResultCannotOpen.
  const std::string empty = Folder("empty");
  testsupport::WriteText(empty + "/readme.txt", "no page here");
  const std::string noStream = dir_.File("nostream.Z4G");
  ASSERT_EQ(imaging::ArcPackFolderToFile(empty, noStream, page::kPageCallerBytes, false), 0);
  SDoc doc;
  EXPECT_EQ(page::LoadSDoc(doc, noStream), page::kResultCannotOpen);

  const std::string damaged = Folder("damaged");
  // A page stream of just five 32-bit words, too short to hold a page.
  const Bytes cut = LeBytes().Int(0).Int(500).Int(500).Int(72).Int(3).Get();
  testsupport::WriteText(damaged + "/" + page::kPageStreamName, std::string(cut.begin(), cut.end()));
  const std::string badStream = dir_.File("damaged.Z4G");
  ASSERT_EQ(imaging::ArcPackFolderToFile(damaged, badStream, page::kPageCallerBytes, false), 0);
  EXPECT_EQ(page::LoadSDoc(doc, badStream), page::kResultDamaged);
  // The message text for the damaged code is pinned exactly.
  EXPECT_EQ(page::ErrorMessageOfCode(page::kResultDamaged), "ファイルが壊れているため今の処理を実行できませんでした。 -14");
  // A file that does not exist gives the same code as a package without a stream.
  EXPECT_EQ(page::LoadSDoc(doc, dir_.File("missing.Z4G")), page::kResultCannotOpen);
  EXPECT_TRUE(TempFolderIsEmpty());
}

// ---- hostile and odd packages ------------------------------------------------------

// A page with a picture (object 1000) and the folder the writer makes of it.
std::unique_ptr<SDoc> PictureAndRectanglePage() {
  // Two shapes in the same box, 50,50 and 40 square: a 4 by 4 picture of one colour, then a
  // rectangle.
  auto doc = std::make_unique<SDoc>();
  auto picture = std::make_unique<page::SFigPic>();
  auto image = std::make_unique<platform::Image>(4, 4, 32, true);
  image->Fill(platform::Bgra{10, 20, 30, 255});
  EXPECT_EQ(picture->SetPicture(std::move(image), false, true), 0);
  page::PropSCVal box;
  // The comma operator chains the four assignments in one statement.
  box.x = box.y = 50, box.width = box.height = 40;
  pagetest::AddShape(*doc, std::move(picture), -1, box);
  pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), -1, box);
  return doc;
}

TEST_F(PageFileTest, OnlyTheMembersThePageNamesAreExtractedAndEachIsBounded) {
  const auto doc = PictureAndRectanglePage();
  const std::string folder = Folder("page");
  page::WritePageFolder(*doc, folder);
  // The picture member is named from object 1000.
  ASSERT_TRUE(std::filesystem::exists(folder + "/image1000_.PNG"));
  // A member nobody names, far past the bound: never written out.
  testsupport::WriteText(folder + "/unused.bin", std::string(3 << 20, '\0'));
  const std::string path = dir_.File("page.Z4G");
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);
  // Sets the per-member output bound to 1 MiB and keeps the old bound to restore after the last
  // load.
  const std::int64_t old = imaging::ArcSetMemberOutputLimit(1 << 20);
  SDoc back;
  EXPECT_EQ(page::LoadSDoc(back, path), 0);
  EXPECT_EQ(pagetest::DumpPage(back), pagetest::DumpPage(*doc));

  // The picture member itself expands past the bound: it is never
  // expanded, the picture is kept as stored, the rest of the page opens and
  // nothing is left in the temporary folder.
  testsupport::WriteText(folder + "/image1000_.PNG", std::string(2 << 20, '\0'));
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);
  EXPECT_LT(std::filesystem::file_size(path), 100000u);
  SDoc bomb;
  EXPECT_EQ(page::LoadSDoc(bomb, path), 0);
  ASSERT_EQ(bomb.GetObjectCount(), 2);
  // The oversized picture is kept as stored and marked damaged, and the rectangle opens unchanged.
  EXPECT_EQ(dynamic_cast<const page::SFigPic&>(*bomb.GetObject(0)->fig).KeptAsStored(), page::SFigPic::Kept::kDamaged);
  EXPECT_EQ(pagetest::DumpObject(*bomb.GetObject(1)), pagetest::DumpObject(*doc->GetObject(1)));
  imaging::ArcSetMemberOutputLimit(old);
  EXPECT_TRUE(TempFolderIsEmpty());
}

// A picture member whose packed data does not inflate, in a page packed as
// other copies pack one (every member deflated), is kept as it is stored,
// costs only its picture, and stays the same through further saves.
TEST_F(PageFileTest, APictureMemberThatDoesNotInflateIsKeptThroughSaves) {
  const auto doc = PictureAndRectanglePage();
  const std::string path = dir_.File("page.Z4G"), folder = Folder("packed");
  page::WritePageFolder(*doc, folder);
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);
  // Finds the picture's entry, requires it to be deflated, inverts every stored byte in place and
  // collects the inverted bytes.
  Bytes bytes = testsupport::TempDir::ReadAll(path);
  const std::int32_t count = Le32(bytes, 8), dataOffset = Le32(bytes, 12);
  Bytes stored;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t at = 16 + 48 * static_cast<std::size_t>(i);
    // The name is read up to its NUL inside the field.
    if (std::string(reinterpret_cast<const char*>(&bytes[at + 4])) != "image1000_.PNG") continue;
    ASSERT_NE(bytes[at + 2] | bytes[at + 3], 0) << "the member is packed";
    // The member starts at the data region plus the entry's offset.
    const std::size_t begin = static_cast<std::size_t>(dataOffset + Le32(bytes, at + 40));
    for (std::size_t k = begin; k < begin + static_cast<std::size_t>(Le32(bytes, at + 36)); ++k) {
      bytes[k] = static_cast<unsigned char>(~bytes[k]);
      stored.push_back(bytes[k]);
    }
  }
  ASSERT_FALSE(stored.empty());
  std::string generation = dir_.Write("inverted.Z4G", bytes);
  // Pass 0 opens the altered file and saves it; pass 1 opens that save and saves again, so the
  // kept bytes must survive two saves.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    SDoc back;
    std::string notice;
    ASSERT_EQ(page::LoadSDoc(back, generation, &notice), 0);
    EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
    ASSERT_EQ(back.GetObjectCount(), 2);
    EXPECT_EQ(dynamic_cast<const page::SFigPic&>(*back.GetObject(0)->fig).KeptAsStored(),
              page::SFigPic::Kept::kDamaged);
    EXPECT_EQ(pagetest::DumpObject(*back.GetObject(1)), pagetest::DumpObject(*doc->GetObject(1)));
    // The writer would store the picture member as exactly the inverted bytes.
    EXPECT_EQ(Intended(back).at("image1000_.PNG"), stored);
    generation = dir_.File("again" + std::to_string(k) + ".Z4G");
    ASSERT_EQ(page::SaveSDoc(back, generation), 0);
  }
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, APackageWhoseEntriesOverlapIsRefused) {
  const std::string path = dir_.File("page.Z4G");
  ASSERT_EQ(page::SaveSDoc(*PictureAndRectanglePage(), path), 0);
  Bytes bytes = testsupport::TempDir::ReadAll(path);
  const Package package = ReadPackage(bytes);
  ASSERT_GE(package.order.size(), 4u);
  // The last entry's data offset moved back onto the one before it.
  const std::size_t last = 16 + 48 * (package.order.size() - 1);
  std::memcpy(&bytes[last + 40], &bytes[last - 48 + 40], 4);
  SDoc doc;
  EXPECT_EQ(page::LoadSDoc(doc, dir_.Write("overlap.Z4G", bytes)), page::kResultDamaged);
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, ABrokenThumbnailLeavesAnIntactPageOpening) {
  const auto doc = PictureAndRectanglePage();
  // Each case replaces thumbnail files after the page is written; a null thumb3 leaves that file
  // as the writer made it.
  const struct {
    const char* what;
    const char* thumb1;
    const char* thumb3;
  } cases[] = {
      {"a picture that is no JPEG", "title", "not a jpeg"},
      {"a title that is not Shift-JIS", "ti\x80tle", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder(c.what);
    page::WritePageFolder(*doc, folder);
    testsupport::WriteText(folder + "/thumb1.txt", c.thumb1);
    testsupport::WriteText(folder + "/thumb2.txt", "description");
    if (c.thumb3) testsupport::WriteText(folder + "/thumb3.jpg", c.thumb3);
    const std::string path = dir_.File("thumb.Z4G");
    ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);
    SDoc back;
    ASSERT_EQ(page::LoadSDoc(back, path), 0);
    EXPECT_EQ(pagetest::DumpPage(back), pagetest::DumpPage(*doc));
    EXPECT_EQ(back.thumbText2, "description");
    // Both cases open the page with its second text read and no thumbnail image.
    EXPECT_TRUE(back.thumbImage.IsNull());
    // The next save writes thumbnails that read back.
    back.thumbText1 = "new title";
    ASSERT_EQ(page::SaveSDoc(back, path), 0);
    SDoc again;
    ASSERT_EQ(page::LoadSDoc(again, path), 0);
    EXPECT_EQ(again.thumbText1, "new title");
  }
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, MemberNamesAreComparedIgnoringCase) {
  const auto doc = PictureAndRectanglePage();
  const std::string folder = Folder("cases");
  page::WritePageFolder(*doc, folder);
  // Stream and picture members renamed to other letter cases must still be found on open.
  std::filesystem::rename(folder + "/sdoc.Z4G", folder + "/SDOC.z4g");
  std::filesystem::rename(folder + "/image1000_.PNG", folder + "/Image1000_.png");
  const std::string path = dir_.File("cases.Z4G");
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);
  SDoc back;
  ASSERT_EQ(page::LoadSDoc(back, path), 0);
  EXPECT_EQ(pagetest::DumpPage(back), pagetest::DumpPage(*doc));
  ASSERT_NE(back.GetObject(0)->fig->GetPicture(), nullptr);
  // Saved again under the names the program writes.
  ASSERT_EQ(page::SaveSDoc(back, path), 0);
  const Package package = ReadPackage(testsupport::TempDir::ReadAll(path));
  EXPECT_EQ(package.members.count("sdoc.Z4G"), 1u);
  EXPECT_EQ(package.members.count("image1000_.PNG"), 1u);
  EXPECT_TRUE(TempFolderIsEmpty());
}

// A picture whose member is no picture costs only itself: the page opens
// with the rest intact and the damaged-data notice, and saving writes the
// member back as it was stored. A scene member that is missing still gives
// the code of a shape that cannot be made.
TEST_F(PageFileTest, ABadPictureCostsOnlyItselfAndAMissingSceneGivesTheCodeOfAShapeThatCannotBeMade) {
  const auto doc = PictureAndRectanglePage();
  const std::string folder = Folder("bad");
  page::WritePageFolder(*doc, folder);
  // The picture member's bytes replaced with plain text.
  testsupport::WriteText(folder + "/image1000_.PNG", "not a picture");
  const std::string path = dir_.File("bad.Z4G");
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);
  SDoc back;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
  ASSERT_EQ(back.GetObjectCount(), 2);
  EXPECT_EQ(dynamic_cast<const page::SFigPic&>(*back.GetObject(0)->fig).KeptAsStored(), page::SFigPic::Kept::kDamaged);
  EXPECT_EQ(pagetest::DumpObject(*back.GetObject(1)), pagetest::DumpObject(*doc->GetObject(1)));
  const std::string again = dir_.File("again.Z4G");
  ASSERT_EQ(page::SaveSDoc(back, again), 0);
  const Package saved = ReadPackage(testsupport::TempDir::ReadAll(again));
  ASSERT_EQ(saved.members.count("image1000_.PNG"), 1u);
  const std::string stored = "not a picture";
  EXPECT_EQ(Content(saved.members.at("image1000_.PNG")), Bytes(stored.begin(), stored.end()));
  // The stream saved from the opened page equals what the writer intends for the original page.
  EXPECT_EQ(Content(saved.members.at(page::kPageStreamName)), Intended(*doc).at(page::kPageStreamName));

  LeBytes figure;
  // A 3D figure whose data member is never put in the folder.
  pagetest::ObjectHead(figure, 1000, page::kFig3D).Int(0).Int(0);
  const Bytes stream = pagetest::OnePage(figure.Get(), 1);
  const std::string noScene = Folder("noscene");
  testsupport::WriteText(noScene + "/" + page::kPageStreamName, std::string(stream.begin(), stream.end()));
  ASSERT_EQ(imaging::ArcPackFolderToFile(noScene, path, page::kPageCallerBytes, false), 0);
  SDoc figureless;
  // The load fails with kResultNoMemory and leaves the page with no objects.
  EXPECT_EQ(page::LoadSDoc(figureless, path), page::kResultNoMemory);
  EXPECT_EQ(figureless.GetObjectCount(), 0);
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(PageFileTest, AFileSizeLimitFailsASaveAsAFullDiskDoes) {
  const std::string path = dir_.File("page.Z4G"), probe = dir_.File("probe.Z4G");
  ASSERT_EQ(page::SaveSDoc(*PageWithThumbnail(), probe), 0);
  // Half the size of a full save, so the save fails part way through.
  const auto half = static_cast<rlim_t>(std::filesystem::file_size(probe) / 2);
  // In a child: the signal's disposition and the limit are the process's.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it lets
    // the write fail with an error instead.
    platform::IgnoreFileSizeSignal();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = half;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(page::SaveSDoc(*PageWithThumbnail(), path) == page::kResultDiskFull ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal, such as SIGXFSZ, is reported with the signal number.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with the disk-full code";
  // path did not exist before and the failed save must not leave it.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A page of 20 MB (a picture that packs no smaller) saved under a new name
// and then over itself, while the temporary folder and the cache home lie
// on a file system of 10 MB in memory (as many systems' /tmp is): it saves
// and opens, and no file came there but the user's record of running
// saves, gone once they end.
TEST_F(PageFileTest, ALargePageSavesWhileTheTemporaryFolderIsSmall) {
  // Skipped unless running as root and the 10 MiB tmpfs mounts over tmpDir_.
  if (::geteuid() != 0 || ::mount("tmpfs", tmpDir_.Path().c_str(), "tmpfs", 0, "size=10m,mode=0700") != 0)
    GTEST_SKIP() << "needs root to mount a small file system";
  // Detaches the mount when the scope ends, including when an ASSERT returns early.
  struct Unmount {
    const std::string& path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{tmpDir_.Path()};
  // The cache home also points at the small file system.
  const testsupport::ScopedEnv cache("XDG_CACHE_HOME", tmpDir_.Path());
  SDoc doc;
  doc.SetPageSize(800, 600);
  auto image = std::make_unique<platform::Image>();
  ASSERT_TRUE(image->Create(3000, 2000, 32));
  // A linear congruential step, taking the top byte each time, fills 3000 x 2000 x 4 = 24000000
  // bytes that barely compress.
  std::uint32_t seed = 1;
  for (int y = 0; y < image->Height(); ++y) {
    std::uint8_t* row = image->Row(y);
    for (int x = 0; x < image->Width() * 4; ++x) row[x] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  }
  auto picture = std::make_unique<page::SFigPic>();
  ASSERT_EQ(picture->SetPicture(std::move(image), false, true), 0);
  pagetest::AddShape(doc, std::move(picture), -1, page::PropSCVal());
  const std::string path = dir_.File("large.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, path), 0) << "a Save As to a new name";
  ASSERT_EQ(page::SaveSDoc(doc, path), 0) << "saved over";
  // Over 16 MiB, showing the picture was stored without shrinking.
  EXPECT_GT(std::filesystem::file_size(path), std::uintmax_t{16} << 20);
  SDoc back;
  ASSERT_EQ(page::LoadSDoc(back, path), 0);
  EXPECT_EQ(back.GetObjectCount(), 1);
  // After both saves and the open, no file may remain anywhere on the small file system.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tmpDir_.Path()))
    if (!entry.is_directory()) files.push_back(entry.path().string());
  EXPECT_EQ(files, std::vector<std::string>{});
}

}  // namespace
