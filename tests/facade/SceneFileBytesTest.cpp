// Scene files built by hand around records of the engine's writers: the
// kind, the view list, the package wrapper with its thumbnail members, cut
// and damaged files, the small files that once cost seconds, gigabytes or
// the whole scene, and the ".Z4K" side file.
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/MGridObj.h"

#include "FacadeTestSupport.h"
#include "engine/core/QFile.h"
#include "imaging/archive/SArchiver.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/text/Cp932.h"
#include "support/FileSizeLimit.h"
#include "view/QView.h"

namespace {

using facadetest::FacadeTest;
using facadetest::FileBytes;
using facadetest::ObjectCount;
using facadetest::WriteBytes;

std::string BigEndian(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string BigEndianDouble(double value) {
  const auto v = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(v >> shift);
  return bytes;
}

std::string LittleEndian(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

class SceneFileBytesTest : public FacadeTest {
 protected:
  // What an engine writer writes with the file kind `kind` current.
  template <class Write>
  std::string Written(int kind, Write write) {
    engine::EngContext().formatVersion = kind;
    const std::string path = Path("record.bin");
    {
      engine::QFile file(path, platform::File::Mode::kCreateWrite);
      write(file);
      file.FlushAndClose();
    }
    return FileBytes(path);
  }
  // A view record of a camera looking at the cube, supersampled by `factor`.
  std::string ViewRecord(int kind, int factor, double yaw) {
    view::QView v(platform::RECT{0, 0, 40, 40});
    v.SetAngles(yaw, -0.2, 0.0);
    v.SetSamplingFactor(factor);
    return Written(kind, [&](engine::QFile& f) { v.WriteRecord(f); });
  }
  // A scene of one cube.
  std::unique_ptr<facade::KxLibR> Cube() { return facadetest::CubeShape({0.3, 0.5, 0.9}, 1.0); }
  std::string SceneRecord(facade::KxLibR& figure, int kind) {
    return Written(kind, [&](engine::QFile& f) { figure.GetScene()->WriteTo(f); });
  }
  std::string LayerBlock(facade::KxLibR& figure, int kind) {
    return Written(kind, [&](engine::QFile& f) { figure.GetScene()->WriteLayerRecords(f); });
  }
  // A plain scene file of the kind with views of the window rectangles
  // (top, left, bottom, right) and the layer-name block.
  std::string PlainScene(int kind, const std::vector<std::array<int, 4>>& windows, int factor = 0) {
    auto cube = Cube();
    std::string bytes = BigEndian(kind) + SceneRecord(*cube, kind);
    if (kind == -1) return bytes;
    bytes += BigEndian(static_cast<int>(windows.size()));
    for (std::size_t i = 0; i < windows.size(); ++i) {
      bytes += BigEndian(77);
      for (int value : windows[i]) bytes += BigEndian(value);
      bytes += ViewRecord(kind, i == 0 ? factor : 0, 0.3 + static_cast<double>(i));
    }
    return bytes + LayerBlock(*cube, kind);
  }
  // A package of stored members, written byte by byte.
  static std::string Package(int kind, const std::vector<std::pair<std::string, std::string>>& members) {
    std::string bytes = BigEndian(kind) + BigEndian(5) + LittleEndian(static_cast<int>(members.size())) +
                        LittleEndian(16 + 48 * static_cast<int>(members.size()));
    int offset = 0;
    for (const auto& [name, data] : members) {
      const bool thumb = name.rfind("thumb", 0) == 0;
      bytes += std::string(1, thumb ? '\1' : '\0') + std::string(3, '\0');
      std::string field = name;
      field.resize(32, '\0');
      bytes += field + LittleEndian(static_cast<int>(data.size())) + LittleEndian(offset) + LittleEndian(0);
      offset += static_cast<int>(data.size());
    }
    for (const auto& member : members) bytes += member.second;
    return bytes;
  }
};

TEST_F(SceneFileBytesTest, APlainSceneGivesTheFirstViewItsCameraAndSize) {
  WriteBytes(Path("three.Z4T"), PlainScene(-5, {{10, 20, 10 + 34 + 90, 20 + 8 + 120}, {0, 0, 500, 500}, {1, 2, 3, 4}},
                                           3));
  auto figure = facadetest::StandardFigure();
  ASSERT_EQ(figure->Open(Path("three.Z4T")), facade::kFacadeOk);
  EXPECT_EQ(ObjectCount(*figure), 1);
  int width = 0, height = 0, factor = 0;
  double lineScale = 0;
  figure->GetView().GetOutputSize(width, height, factor, lineScale);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 90);
  EXPECT_EQ(factor, 3);
  EXPECT_EQ(lineScale, 1.0);
  EXPECT_EQ(figure->GetView().View().GetSamplingFactor(), 0) << "the figure supersamples, not its view";
  double yaw = 0, pitch = 0, roll = 0;
  figure->GetView().GetCameraAngles(yaw, pitch, roll);
  EXPECT_EQ(yaw, 0.3) << "the first view's camera";

  // The five values go back as they were read, whatever the size now.
  figure->GetView().SetOutputSize(300, 300, 3, 1.0);
  ASSERT_EQ(figure->SaveWithOptions(Path("saved.Z4T"), 0, nullptr, {}), facade::kFacadeOk);
  facade::KxLibR reopened;
  ASSERT_EQ(reopened.Open(Path("saved.Z4T")), facade::kFacadeOk);
  reopened.GetView().GetOutputSize(width, height, factor, lineScale);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 90);
  EXPECT_EQ(factor, 3);
}

TEST_F(SceneFileBytesTest, AWindowTooSmallForItsFrameGivesAPictureOfOnePixel) {
  WriteBytes(Path("small.Z4T"), PlainScene(-5, {{0, 0, 10, 5}}));
  auto figure = facadetest::StandardFigure();
  ASSERT_EQ(figure->Open(Path("small.Z4T")), facade::kFacadeOk);
  int width = 0, height = 0, factor = 0;
  double lineScale = 0;
  figure->GetView().GetOutputSize(width, height, factor, lineScale);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 1);
  EXPECT_NE(figure->GetView().GetImage(false), nullptr);
}

TEST_F(SceneFileBytesTest, KindMinusOneHoldsOnlyTheSceneRecord) {
  WriteBytes(Path("one.Z4T"), PlainScene(-1, {}));
  auto figure = facadetest::StandardFigure(120, 160);
  ASSERT_EQ(figure->Open(Path("one.Z4T")), facade::kFacadeOk);
  EXPECT_EQ(ObjectCount(*figure), 1);
  int width = 0, height = 0, factor = 0;
  double lineScale = 0;
  figure->GetView().GetOutputSize(width, height, factor, lineScale);
  EXPECT_EQ(width, 120) << "the view keeps the size it had";
  EXPECT_EQ(height, 160);
}

// A package: the caller bytes are the kind and 5, the scene is the member
// "data.Z4T"; only a kind below -100 brings the thumbnail texts along.
TEST_F(SceneFileBytesTest, APackageReadsItsSceneMemberAndByItsKindItsThumbnail) {
  const std::string title = *platform::Utf8ToCp932("人物の見本");
  for (int kind : {-100, -101}) {
    SCOPED_TRACE(kind);
    const std::string scene = PlainScene(kind, {{0, 0, 34 + 50, 8 + 40}});
    WriteBytes(Path("package.Z4H"), Package(kind, {{"thumb1.txt", title}, {"thumb2.txt", "two"}, {"DATA.z4t", scene}}));
    auto figure = facadetest::StandardFigure();
    ASSERT_EQ(figure->Open(Path("package.Z4H")), facade::kFacadeOk);
    EXPECT_EQ(ObjectCount(*figure), 1);
    EXPECT_EQ(figure->GetScene()->thumbnailText1, kind == -100 ? "" : "人物の見本");
    EXPECT_EQ(figure->GetScene()->thumbnailText2, kind == -100 ? "" : "two");
    int width = 0, height = 0, factor = 0;
    double lineScale = 0;
    figure->GetView().GetOutputSize(width, height, factor, lineScale);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 50);
  }
  // Without its scene member, or with one of a variant kind, it cannot be
  // read.
  WriteBytes(Path("empty.Z4H"), Package(-101, {{"thumb1.txt", title}}));
  WriteBytes(Path("variant.Z4H"), Package(-101, {{"data.Z4T", BigEndian(-102) + std::string(300, '\0')}}));
  for (const char* name : {"empty.Z4H", "variant.Z4H"}) {
    auto figure = facadetest::StandardFigure();
    EXPECT_EQ(figure->Open(Path(name)), facade::kFacadeCannotRead) << name;
    EXPECT_EQ(ObjectCount(*figure), 0);
    EXPECT_EQ(FailState(), 0);
  }
}

TEST_F(SceneFileBytesTest, TheSavedPackageHasTheLayoutOthersRead) {
  auto figure = Cube();
  figure->GetScene()->thumbnailText1 = "a";
  ASSERT_EQ(figure->SaveWithOptions(Path("cube.Z4T"), 0, nullptr, {}), facade::kFacadeOk);
  const std::string bytes = FileBytes(Path("cube.Z4T"));
  ASSERT_GT(bytes.size(), 16u + 4 * 48);
  EXPECT_EQ(bytes.substr(0, 8), BigEndian(-101) + BigEndian(5));
  EXPECT_EQ(bytes.substr(8, 4), LittleEndian(3)) << "two thumbnail texts and the scene";
  EXPECT_EQ(bytes.substr(12, 4), LittleEndian(16 + 3 * 48));
  EXPECT_EQ(bytes.substr(16 + 2 * 48 + 4, 9), std::string("data.Z4T\0", 9));
  // Stored members: the scene member is a plain scene of kind -101.
  const std::int32_t offset = static_cast<unsigned char>(bytes[16 + 2 * 48 + 40]) |
                              static_cast<unsigned char>(bytes[16 + 2 * 48 + 41]) << 8;
  EXPECT_EQ(bytes.substr(16 + 3 * 48 + offset, 4), BigEndian(-101));
  EXPECT_EQ(bytes.substr(16 + 2 * 48 + 2, 2), std::string("\0\0", 2)) << "not compressed";
}

// A file cut anywhere, or with bytes changed, is refused (or read) without
// harm: never a crash, the failure state clear, an empty scene on refusal.
TEST_F(SceneFileBytesTest, CutAndDamagedFilesAreRefusedCleanly) {
  const std::string whole = PlainScene(-5, {{0, 0, 100, 100}});
  int refused = 0;
  for (std::size_t length = 0; length < whole.size(); length += 1 + whole.size() / 61) {
    WriteBytes(Path("cut.Z4T"), whole.substr(0, length));
    auto figure = facadetest::StandardFigure(40, 40);
    const int result = figure->Open(Path("cut.Z4T"));
    ASSERT_EQ(result, facade::kFacadeCannotRead) << length;
    ASSERT_EQ(ObjectCount(*figure), 0);
    ASSERT_EQ(FailState(), 0);
    ++refused;
  }
  EXPECT_GT(refused, 50);
  for (std::size_t at = 4; at < whole.size(); at += 1 + whole.size() / 97) {
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    WriteBytes(Path("damaged.Z4T"), damaged);
    auto figure = facadetest::StandardFigure(40, 40);
    const int result = figure->Open(Path("damaged.Z4T"));
    ASSERT_TRUE(result == facade::kFacadeOk || result == facade::kFacadeCannotRead || result == facade::kFacadeFailed)
        << at;
    if (result != facade::kFacadeOk) {
      ASSERT_EQ(ObjectCount(*figure), 0) << at;
    }
    ASSERT_EQ(FailState(), 0);
  }
}

// ---- small files that once cost seconds, gigabytes or the whole scene -------------

// A grid of more divisions than a grid can have is a damaged scene: the
// file is refused before a line is made (ten million divisions once took
// 6.8 s and 1.2 GB), nothing is left in the temporary folder, and a merge of it
// changes nothing. The most a grid can have still opens.
TEST_F(SceneFileBytesTest, AGridOfMoreDivisionsThanAGridCanHaveIsADamagedScene) {
  facadetest::OwnTempFolder temp;
  auto cube = Cube();
  constexpr double kExtent = 123.25;  // marks the grid's fields in the file
  const auto saveWithDivisions = [&](int divisions, const std::string& name) {
    cube->GetScene()->SetGrid(0, kExtent, 10, 5, {0.4, 0.7, 0.4}, {0.7, 0.2, 0.7});
    EXPECT_EQ(cube->SaveWithOptions(Path(name), 0, nullptr, {}), facade::kFacadeOk);
    std::string bytes = FileBytes(Path(name));
    const std::size_t at = bytes.find(BigEndianDouble(kExtent) + BigEndian(10));
    EXPECT_NE(at, std::string::npos) << "the grid's extent and divisions in the stored scene member";
    if (at != std::string::npos) bytes.replace(at + 8, 4, BigEndian(divisions));
    WriteBytes(Path(name), bytes);
    return Path(name);
  };
  {
    facade::KxLibR most;
    ASSERT_EQ(most.Open(saveWithDivisions(engine::kMaxGridDivisions, "most.Z4T")), facade::kFacadeOk);
    int kind = 0, divisions = 0, subdivisions = 0;
    double extent = 0;
    engine::PointRecord a, b;
    most.GetScene()->GetGridParams(kind, extent, divisions, subdivisions, a, b);
    EXPECT_EQ(divisions, engine::kMaxGridDivisions);
    EXPECT_EQ(extent, kExtent);
  }
  for (const int divisions : {engine::kMaxGridDivisions + 1, 10'000'000, INT_MAX}) {
    SCOPED_TRACE(divisions);
    const std::string path = saveWithDivisions(divisions, "grid.Z4T");
    auto figure = facadetest::StandardFigure(40, 40);
    EXPECT_EQ(figure->Open(path), facade::kFacadeCannotRead);
    EXPECT_EQ(ObjectCount(*figure), 0);
    EXPECT_EQ(FailState(), 0);
    auto other = Cube();
    EXPECT_EQ(other->MergeFile(path), facade::kFacadeCannotRead);
    EXPECT_EQ(ObjectCount(*other), 1) << "the merge changed nothing";
    EXPECT_EQ(FailState(), 0);
  }
  EXPECT_EQ(temp.LeftBehind(), "");
}

// Opening or merging a package expands only its scene member: a package
// whose other member expands past the member bound opens as if that member
// were not there (all members were once expanded, 3 GB for an 18 KB file),
// and nothing stays in the temporary folder.
TEST_F(SceneFileBytesTest, OnlyThePackagesSceneMemberIsExpanded) {
  facadetest::OwnTempFolder temp;
  auto cube = Cube();
  ASSERT_EQ(cube->SaveWithOptions(Path("cube.Z4T"), 0, nullptr, {}), facade::kFacadeOk);
  facadetest::AddExpandingMember(Path("cube.Z4T"), std::size_t{8} << 20);
  ASSERT_LT(FileBytes(Path("cube.Z4T")).size(), std::size_t{100} << 10);
  const std::int64_t bound = imaging::ArcSetMemberOutputLimit(std::int64_t{4} << 20);
  auto figure = facadetest::StandardFigure(40, 40);
  EXPECT_EQ(figure->Open(Path("cube.Z4T")), facade::kFacadeOk);
  EXPECT_EQ(ObjectCount(*figure), 1);
  EXPECT_EQ(figure->MergeFile(Path("cube.Z4T")), facade::kFacadeOk);
  EXPECT_EQ(ObjectCount(*figure), 2);
  // The scene member itself past the bound is refused.
  imaging::ArcSetMemberOutputLimit(64);
  EXPECT_EQ(figure->MergeFile(Path("cube.Z4T")), facade::kFacadeCannotRead);
  EXPECT_EQ(ObjectCount(*figure), 2);
  EXPECT_EQ(FailState(), 0);
  imaging::ArcSetMemberOutputLimit(bound);
  // The member is read in memory: with no room for files at all (a file
  // size limit fails every write as a full disk does) the scene still
  // opens, and nothing is written on the way.
  {
    testsupport::ScopedFileSizeLimit full(0);
    EXPECT_EQ(figure->Open(Path("cube.Z4T")), facade::kFacadeOk);
  }
  EXPECT_EQ(ObjectCount(*figure), 1);
  EXPECT_EQ(FailState(), 0);
  EXPECT_EQ(temp.LeftBehind(), "");
}

// A view record whose extension and picture reference state sizes near
// the int limit is a damaged scene, refused cleanly (the sizes were once
// added and subtracted in int, which wrapped round).
TEST_F(SceneFileBytesTest, AViewRecordStatingSizesNearTheIntLimitIsADamagedScene) {
  facadetest::OwnTempFolder temp;
  constexpr std::size_t kExtensionAt = 164;  // the fixed part's size
  const std::string record = ViewRecord(-5, 0, 0.3);
  ASSERT_EQ(record.substr(kExtensionAt + 4, 5), std::string(1, '\0') + BigEndian(0)) << "an empty picture reference";
  struct Case {
    std::int32_t stated;
    std::int32_t referenceSize;
  };
  for (const Case& c : {Case{INT_MAX, INT_MAX}, Case{INT_MAX, INT_MAX - 4}, Case{80, INT_MAX}, Case{INT_MAX, -8}}) {
    SCOPED_TRACE(::testing::Message() << c.stated << " " << c.referenceSize);
    std::string view = record;
    view.replace(kExtensionAt, 4, BigEndian(c.stated));
    view.replace(kExtensionAt + 5, 4, BigEndian(c.referenceSize));
    auto cube = Cube();
    const std::string bytes = BigEndian(-5) + SceneRecord(*cube, -5) + BigEndian(1) + BigEndian(77) +
                              BigEndian(0) + BigEndian(0) + BigEndian(100) + BigEndian(100) + view +
                              LayerBlock(*cube, -5);
    WriteBytes(Path("view.Z4T"), bytes);
    auto figure = facadetest::StandardFigure(40, 40);
    EXPECT_EQ(figure->Open(Path("view.Z4T")), facade::kFacadeCannotRead);
    EXPECT_EQ(ObjectCount(*figure), 0);
    EXPECT_EQ(FailState(), 0);
  }
  EXPECT_EQ(temp.LeftBehind(), "");
}

TEST_F(SceneFileBytesTest, TheSideFileIsReadLineByLine) {
  EXPECT_EQ(facade::KxLibR::MergedListPath("/a/b/figure.Z4T"), "/a/b/figure.Z4K");
  EXPECT_EQ(facade::KxLibR::MergedListPath("/a.d/figure"), "/a.d/figure.Z4K");
  const std::string sword = *platform::Utf8ToCp932("\\小物\\剣.Z4I");
  // A line with a byte that is not code page 932 keeps its bytes: they name the file.
  WriteBytes(Path("figure.Z4K"), "\\person\\a.Z4H\r\n\r\n" + sword + "\r\n\\caf\xC3\xA9\x80.Z4H\r\nlast");
  std::vector<platform::StoredText> lines;
  EXPECT_EQ(facade::KxLibR::ReadMergedListFile(Path("figure.Z4T"), lines), facade::kFacadeOk);
  EXPECT_EQ(lines, (std::vector<platform::StoredText>{{"\\person\\a.Z4H", "\\person\\a.Z4H"},
                                                      {"", ""},
                                                      {sword, "\\小物\\剣.Z4I"},
                                                      {"\\caf\xC3\xA9\x80.Z4H", "\\caf\xEF\xBE\x83\xEF\xBD\xA9\xEF\xBF\xBD.Z4H"}}));
  lines.clear();
  EXPECT_EQ(facade::KxLibR::ReadMergedListFile(Path("other.Z4T"), lines), facade::kFacadeOk);
  EXPECT_TRUE(lines.empty());
}

// Thumbnail texts from other copies: a byte that is not code page 932 shows
// as U+FFFD, and the next save writes the texts back byte for byte.
TEST_F(SceneFileBytesTest, ThumbnailTextsWithOddBytesAreSavedBackByteForByte) {
  const std::string title = *platform::Utf8ToCp932("人物") + "\x80\xFD";
  const std::string second = "<N1>\x82";  // cut inside its last character
  const std::string scene = PlainScene(-101, {{0, 0, 40, 40}});
  WriteBytes(Path("odd.Z4H"), Package(-101, {{"thumb1.txt", title}, {"thumb2.txt", second}, {"data.Z4T", scene}}));
  auto figure = facadetest::StandardFigure();
  ASSERT_EQ(figure->Open(Path("odd.Z4H")), facade::kFacadeOk);
  EXPECT_EQ(figure->GetScene()->thumbnailText1, "人物\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(figure->GetScene()->thumbnailText2, "<N1>\xEF\xBF\xBD");
  ASSERT_EQ(figure->SaveWithOptions(Path("again.Z4H"), 0, nullptr, {}), facade::kFacadeOk);
  platform::StoredText text1, text2;
  platform::Image picture;
  ASSERT_EQ(imaging::ArcReadThumbnailStored(Path("again.Z4H"), text1, text2, picture), 0);
  EXPECT_EQ(text1.bytes, title);
  EXPECT_EQ(text2.bytes, second);
  // A text changed in the program is written as its code page 932 form.
  figure->GetScene()->thumbnailText2 = "新しい";
  ASSERT_EQ(figure->SaveWithOptions(Path("changed.Z4H"), 0, nullptr, {}), facade::kFacadeOk);
  ASSERT_EQ(imaging::ArcReadThumbnailStored(Path("changed.Z4H"), text1, text2, picture), 0);
  EXPECT_EQ(text1.bytes, title);
  EXPECT_EQ(text2.bytes, *platform::Utf8ToCp932("新しい"));
}

// The thumbnail's picture as another copy stored it: a JPEG decoded and
// encoded again comes out different at every save, so the next save writes
// the stored bytes back while the picture is as read, and encodes it only
// once the program has changed it.
TEST_F(SceneFileBytesTest, TheThumbnailPictureIsSavedBackAsStoredUntilItChanges) {
  platform::Image drawn(24, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      drawn.SetBgra(x, y, platform::Bgra{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(15 * y), 200, 255});
  ASSERT_EQ(imaging::ArcSaveJpeg(drawn, Path("drawn.jpg"), 72), 0);
  // A stored picture this program would not write: its own bytes, not ours.
  const std::string stored = FileBytes(Path("drawn.jpg")) + "trailing bytes";
  const auto picturesBytes = [&](const std::string& package) {
    std::string text1, text2, picture;
    EXPECT_EQ(imaging::ArcExtractThumbnailMembers(package, text1, text2, picture), 0);
    const std::string bytes = picture.empty() ? std::string() : FileBytes(picture);
    for (const std::string& file : {text1, text2, picture})
      if (!file.empty()) std::remove(file.c_str());
    return bytes;
  };
  WriteBytes(Path("pictured.Z4H"), Package(-101, {{"thumb1.txt", "a"}, {"thumb2.txt", "b"}, {"thumb3.jpg", stored},
                                                  {"data.Z4T", PlainScene(-101, {{0, 0, 40, 40}})}}));
  auto figure = facadetest::StandardFigure();
  ASSERT_EQ(figure->Open(Path("pictured.Z4H")), facade::kFacadeOk);
  ASSERT_EQ(figure->GetScene()->thumbnailImage.Width(), 24);
  ASSERT_EQ(figure->SaveWithOptions(Path("again.Z4H"), 0, nullptr, {}), facade::kFacadeOk);
  EXPECT_EQ(facadetest::FirstDifference(picturesBytes(Path("again.Z4H")), stored), -1);

  facade::KxLibR reopened;
  ASSERT_EQ(reopened.Open(Path("again.Z4H")), facade::kFacadeOk);
  ASSERT_EQ(reopened.SaveWithOptions(Path("third.Z4H"), 0, nullptr, {}), facade::kFacadeOk);
  EXPECT_EQ(facadetest::FirstDifference(picturesBytes(Path("third.Z4H")), stored), -1);

  // A black square drawn over: the picture is the program's own now.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) reopened.GetScene()->thumbnailImage.SetBgra(x, y, platform::Bgra{0, 0, 0, 255});
  ASSERT_EQ(reopened.SaveWithOptions(Path("changed.Z4H"), 0, nullptr, {}), facade::kFacadeOk);
  const std::string changed = picturesBytes(Path("changed.Z4H"));
  EXPECT_NE(facadetest::FirstDifference(changed, stored), -1);
  platform::Image read;
  ASSERT_TRUE(platform::LoadImageBytes(changed, read));
  EXPECT_EQ(read.Width(), 24);
  EXPECT_LT(read.GetBgra(3, 3).r, 60) << "the square is in the new picture";
}

}  // namespace
