// Every door through which the program writes a file the user named, and
// the temporaries it makes on the way: a page saved, the page exported as
// each kind of picture, an animated GIF, a figure's 3D data, a person the
// composer made, the library's file list, the settings. Another user who plants a link at the name
// (in a shared folder, as the owner of a page shared there can) never gets
// the saving user's own file written: the door refuses with the message
// for such a link, and the file behind it, the link and the folder stay as
// they were.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FigureTestSupport.h"
#include "RenderFixtures.h"
#include "imaging/gif/AnimGifWriter.h"
#include "imaging/gif/GifWriter.h"
#include "page/base/ResultCodes.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SMix.h"
#include "page/model/SPictureSink.h"
#include "page/view/PageProperties.h"
#include "page/view/SView.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/AnotherUser.h"
#include "support/FullPlaces.h"
#include "support/LeftBehind.h"
#include "support/MappedMounts.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace {

using testsupport::ReadText;
using testsupport::TmpKind;
using testsupport::WriteText;

class WriteDoors : public pagetest::FigurePageTest {
 protected:
  // A door: writes the file the user named and answers the page's code.
  struct Door {
    const char* name;
    const char* file;
    std::function<int(const std::string& path)> write;
  };

  std::vector<Door> Doors() {
    return {
        {"save a page", "page.z4g", [this](const std::string& path) { return page::SaveSDoc(*figures_, path); }},
        {"export PNG", "page.png", [this](const std::string& path) { return Export(*shapes_, path); }},
        {"export PNG of figures", "figures.png", [this](const std::string& path) { return Export(*figures_, path); }},
        {"export JPEG", "page.jpg", [this](const std::string& path) { return Export(*shapes_, path); }},
        {"export BMP", "page.bmp", [this](const std::string& path) { return Export(*shapes_, path); }},
        {"export GIF", "page.gif", [this](const std::string& path) { return Export(*shapes_, path); }},
        {"export another format", "page.ppm", [this](const std::string& path) { return Export(*shapes_, path); }},
        {"animated GIF", "movie.gif", [this](const std::string& path) { return AnimatedGif(path); }},
        {"a figure's 3D data", "figure.Z4T",
         [this](const std::string& path) { return figures_->ExportSceneOf(figures_->GetObject(0)->id, path); }},
        {"a person the composer made", "person.z4h",
         [](const std::string& path) {
           page::SMix mix;
           mix.Figure().SetLibraryFolder(PENNET_SAMPLE_LIBRARY);
           const int loaded = mix.LoadDefaults(false);
           return loaded < 0 ? loaded : mix.SaveComposedFigure(path);
         }},
        {"the library's file list", "datafiles.txt",
         [](const std::string& path) { return page::library::WriteDataFileList(PENNET_SAMPLE_LIBRARY, path) ? 0 : -1; }},
        {"settings", "Pennet.ini", [](const std::string& path) {
           platform::Settings settings(path);
           settings.SetInt(platform::kPrefsSection, "mMaxUndo", 7);
           return settings.Sync() ? 0 : -1;
         }},
    };
  }

  void SetUp() override {
    pagetest::FigurePageTest::SetUp();
    figures_ = std::make_unique<page::SDoc>();
    pagetest::AddStandardFigure(*figures_, 150, 150);
    figures_->CloseCommandGroup();
    shapes_ = pagetest::MakeShapesPage();
  }
  void TearDown() override {
    figures_.reset();
    pagetest::FigurePageTest::TearDown();
  }

  int Export(page::SDoc& doc, const std::string& path) { return view_.ExportPageImage(doc, 120, 90, 72, path); }

  int AnimatedGif(const std::string& path) {
    // The frames as the program leaves them in a folder of its own (the
    // test's folder: the temporary folder may be none).
    const std::string frames = dir_.File("frames");
    std::filesystem::create_directory(frames);
    platform::Image frame;
    frame.Create(16, 16, 32, true);
    for (int i = 0; i < 2; ++i) platform::SaveImageFile(frame, imaging::AnimGifFramePath(frames, i), "png");
    imaging::AnimGifWriter job;
    job.RunWithProgress(path, frames, 2, "Pennet", true, 10);
    std::filesystem::remove_all(frames);
    // The writer's codes for names left alone are the page's.
    return job.result.load() == imaging::kGifOk ? 0 : job.result.load();
  }

  std::unique_ptr<page::SDoc> figures_, shapes_;
  page::SView view_;
};

TEST_F(WriteDoors, NoDoorWritesThroughALinkAnotherUserPlanted) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0711), 0);  // the other user may pass through
  // The saving user's own file, in a folder of theirs.
  const std::string mine = dir_.File("private");
  std::filesystem::create_directory(mine);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  const std::string diary = mine + "/diary.txt";
  WriteText(diary, "my diary");
  // A folder the users share (sticky, as /tmp is).
  const std::string shared = dir_.File("shared");
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  for (const Door& door : Doors()) {
    SCOPED_TRACE(door.name);
    // The door writes there when nothing is in the way.
    const std::string fresh = shared + "/fresh-" + door.file;
    ASSERT_EQ(door.write(fresh), 0);
    EXPECT_TRUE(platform::IsRegularFile(fresh));
    // The other user's link at the name the user saves to.
    const std::string name = shared + "/" + door.file;
    ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::symlink(diary.c_str(), name.c_str()) == 0; }));
    const std::vector<std::string> before = platform::ListDirectory(shared);
    const int rc = door.write(name);
    // The doors that answer only yes or no say no.
    const bool yesOrNo = std::string(door.name) == "settings" || std::string(door.name) == "the library's file list";
    EXPECT_EQ(rc, yesOrNo ? -1 : page::kResultRefusedLink);
    EXPECT_EQ(ReadText(diary), "my diary");
    struct stat status {};
    ASSERT_EQ(::lstat(name.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link itself stays";
    EXPECT_EQ(platform::ListDirectory(shared), before) << "nothing left beside it";
  }
  EXPECT_EQ(platform::ListDirectory(mine), std::vector<std::string>{"diary.txt"});
  EXPECT_EQ(page::ErrorStringId(page::kResultRefusedLink), 20214);
}

// Where the disk shows owners by a mapping (played here: bindfs --mirror
// shows every member each link as his own), no link there is known to be
// the user's: every door refuses one at the name and one in place of a
// folder on the way, with the message for such a link, and writes nothing
// behind it; where owners are real, the same links of her own in her own
// folder are followed.
TEST_F(WriteDoors, NoDoorFollowsALinkWhereOwnersAreAMapping) {
  const std::string mine = dir_.File("private"), elsewhere = dir_.File("elsewhere"), folder = dir_.File("folder");
  for (const std::string& made : {mine, elsewhere, folder}) std::filesystem::create_directory(made);
  const std::string diary = mine + "/diary.txt";
  WriteText(diary, "my diary");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/sub").c_str()), 0);
  for (const Door& door : Doors()) {
    SCOPED_TRACE(door.name);
    const std::string name = folder + "/" + door.file, onTheWay = folder + "/sub/" + door.file;
    ASSERT_EQ(::symlink(diary.c_str(), name.c_str()), 0);
    const bool yesOrNo = std::string(door.name) == "settings" || std::string(door.name) == "the library's file list";
    {
      const testsupport::PlayedMapping played;
      EXPECT_EQ(door.write(name), yesOrNo ? -1 : page::kResultRefusedLink);
      EXPECT_EQ(door.write(onTheWay), yesOrNo ? -1 : page::kResultRefusedLink);
    }
    EXPECT_EQ(ReadText(diary), "my diary");
    EXPECT_EQ(platform::ListDirectory(elsewhere), std::vector<std::string>{}) << "nothing behind the link";
    struct stat status {};
    ASSERT_EQ(::lstat(name.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link itself stays";
    EXPECT_EQ(door.write(onTheWay), 0) << "her own link where owners are real";
    EXPECT_TRUE(platform::IsRegularFile(elsewhere + "/" + door.file));
    std::filesystem::remove(elsewhere + "/" + door.file);
    std::filesystem::remove(name);
  }
  EXPECT_EQ(platform::ListDirectory(mine), std::vector<std::string>{"diary.txt"});
}

// Where the program has no folder of its own at all (the temporary folder
// missing, a file, or another user's, which its owner may take away; no
// private runtime folder; no cache home to make one in), every door still
// writes the file the user named, and a saved page opens again whole:
// nothing a save writes needs a folder but the file's own. Nothing lands in
// the temporary folder.
TEST_F(WriteDoors, EveryDoorWritesWhereTheProgramHasNoFolderOfItsOwn) {
  for (const TmpKind kind : {TmpKind::kMissing, TmpKind::kAFile, TmpKind::kAnothers, TmpKind::kAnothersSticky}) {
    SCOPED_TRACE(static_cast<int>(kind));
    if (testsupport::NeedsRoot(kind) && !testsupport::CanPlayAnotherUser()) continue;
    const testsupport::TempDir environment, saved;
    const testsupport::NoPlaceForOwnFolder nowhere(environment.Path(), kind);
    ASSERT_EQ(platform::OwnTempFolder(), "");
    for (const Door& door : Doors()) {
      SCOPED_TRACE(door.name);
      const std::string path = saved / door.file;
      EXPECT_EQ(door.write(path), 0);
      EXPECT_TRUE(platform::IsRegularFile(path));
    }
    page::SDoc reopened;
    ASSERT_EQ(page::LoadSDoc(reopened, saved / "page.z4g"), 0);
    ASSERT_EQ(reopened.GetObjectCount(), figures_->GetObjectCount());
    EXPECT_NE(pagetest::Figure3DOf(*reopened.GetObject(0)).GetScene(), nullptr);
    EXPECT_FALSE(pagetest::Figure3DOf(*reopened.GetObject(0)).IsKeptAsStored());
    for (const std::string& name : platform::ListDirectory(saved.Path()))
      EXPECT_FALSE(platform::IsSaveTemporaryName(name)) << name;
    if (platform::IsDirectory(environment / "tmp")) {
      EXPECT_EQ(platform::ListDirectory(environment / "tmp"), std::vector<std::string>{});
    }
    EXPECT_EQ(platform::OwnTempFolder(), "");
  }
}

// A disk without room for what a door makes (no byte left, no file left
// to make, as an ext4 full of small files; its quota used up, EDQUOT) is
// full for every door alike: a page saved, a PNG by either road (in bands,
// and drawn whole for a page of figures), a JPEG, a BMP, a GIF, another
// format, an animated GIF, a figure's 3D data and a person the composer
// made. Each says a full disk (the window then names the folder), leaves
// the file it was to replace as it was, and nothing beside it. A plain
// user's run makes the full disks in mounts of its own (a quota needs
// root).
TEST_F(WriteDoors, EveryDoorSaysADiskWithoutRoomIsFull) {
  RUN_IN_OWN_MOUNTS_UNLESS_ROOT();
  using Kind = testsupport::FullPlace::Kind;
  struct Place {
    const char* name;
    Kind kind;
  };
  // Every door that answers a code of its own (the library's list and the
  // settings answer only whether they were written).
  std::vector<Door> doors = Doors();
  std::erase_if(doors, [](const Door& door) {
    return std::string_view(door.file) == "datafiles.txt" || std::string_view(door.file) == "Pennet.ini";
  });
  int made = 0;
  for (const Place& place : {Place{"no room left", Kind::kNoRoomLeft}, Place{"no file left to make", Kind::kNoFileLeft},
                             Place{"its quota used up", Kind::kQuotaUsedUp}}) {
    SCOPED_TRACE(place.name);
    const testsupport::TempDir folder;
    testsupport::FullPlace full(place.kind, folder.Path(), testsupport::kAnotherUser);
    if (!full.Made()) {
      std::printf("[ skipped  ] %s: %s\n", place.name, full.Reason().c_str());
      continue;
    }
    ++made;
    // A user's quota holds her writes alone: the doors are then hers.
    const auto asWriter = [&](const std::function<bool()>& work) {
      return full.OnlyHisWritesHeld() ? testsupport::RunAsAnotherUser(work) : work();
    };
    std::vector<std::string> before;
    ASSERT_TRUE(asWriter([&] {
      for (const Door& door : doors)
        if (door.write(full.Path() + "/" + door.file) != 0) return false;
      return full.Fill();
    })) << "the old files written and the place filled";
    const std::vector<std::string> names = platform::ListDirectory(full.Path());
    std::vector<std::string> old;
    for (const Door& door : doors) old.push_back(ReadText(full.Path() + "/" + door.file));
    for (std::size_t i = 0; i < doors.size(); ++i) {
      const Door& door = doors[i];
      SCOPED_TRACE(door.name);
      const std::string path = full.Path() + "/" + door.file;
      const int expected = std::string(door.name) == "animated GIF" ? static_cast<int>(imaging::kGifDiskFull)
                                                                     : static_cast<int>(page::kResultDiskFull);
      int said = 0;
      EXPECT_TRUE(asWriter([&] {
        said = door.write(path);
        return said == expected;
      })) << said;
      EXPECT_EQ(ReadText(path), old[i]) << "the file as it was";
      EXPECT_EQ(platform::ListDirectory(full.Path()), names) << "nothing left beside it";
    }
  }
  if (made == 0) GTEST_SKIP() << "no full place could be made here";
}

// Keeps the path of the picture composed of objects, as the page's
// command would take it.
class CompositeTaker : public page::SPictureSink {
 public:
  int ChangeToPicture(page::SDoc&, int, std::unique_ptr<platform::Image>) override { return 0; }
  int InsertComposite(page::SDoc&, const std::string& pngPath, page::SPoint, page::SPoint) override {
    path = pngPath;
    return 0;
  }
  std::string path;
};

// The temporaries made on the way (a pasted picture, the page's thumbnail,
// a picture composed of objects, a figure's saved copy) never lie in the
// shared temporary folder, where someone else could put a link at their
// names in time: only the process's own folder appears there, the user's
// alone, and each file in it is made as the file it is (".png", ".jpg"),
// the user's alone too.
TEST_F(WriteDoors, TemporariesOnTheWayLieOnlyInTheProcesssOwnFolder) {
  testsupport::TempDir shared;
  ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
  testsupport::ScopedEnv tmpdir("TMPDIR", shared.Path());
  // Every name that appears in the shared folder, however briefly: what
  // someone watching it would see.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, shared.Path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  const std::string own = platform::OwnTempFolder();
  const auto privateFile = [&](const std::string& path, const char* extension) {
    struct stat status {};
    EXPECT_EQ(platform::FolderOf(path), own);
    EXPECT_EQ(platform::ExtensionOf(path), extension);
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode, S_IFREG | 0600u) << path;
  };

  platform::Image picture;
  ASSERT_TRUE(picture.Create(12, 10, 32, true));
  const std::string png = dir_.File("clip.png");
  ASSERT_TRUE(platform::SaveImageFile(picture, png, "png"));
  const std::string bytes = ReadText(png);
  ASSERT_TRUE(platform::SetClipboardPictures(&bytes, nullptr));
  std::string pasted;
  ASSERT_EQ(page::SaveClipboardPictureToTemp(pasted), 0);
  privateFile(pasted, "png");
  page::DeleteTempPicture(pasted);

  platform::Image thumbnail;
  ASSERT_EQ(page::MakePageThumbnail(view_, *shapes_, thumbnail), 0);

  for (int i = 0; i < shapes_->GetObjectCount(); ++i) shapes_->GetObject(i)->SetSelected(true);
  CompositeTaker composite;
  ASSERT_EQ(view_.ConvertToPicture(*shapes_, 1.0, 1, composite), 0);
  privateFile(composite.path, "png");
  std::remove(composite.path.c_str());

  std::string copy;
  ASSERT_EQ(pagetest::Figure3DOf(*figures_->GetObject(0)).SaveSceneCopy(copy), 0);
  privateFile(copy, "tmp");
  std::remove(copy.c_str());

  EXPECT_EQ(platform::ListDirectory(shared.Path()), std::vector<std::string>{platform::FileNameOf(own)});
  std::vector<std::string> appeared;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (char* p = events; p < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0) appeared.push_back(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(appeared, std::vector<std::string>{platform::FileNameOf(own)});
  struct stat status {};
  ASSERT_EQ(::lstat(own.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFDIR | 0700u);
  EXPECT_EQ(testsupport::LeftBehind(shared.Path()), std::vector<std::string>{});
}

}  // namespace
