// The web material store against a loopback server: downloads cached per
// run, figures with their companion, text files behind URLs, a cut-short or
// cancelled download, and every file gone when the store ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "imaging/WebTestSupport.h"
#include "imaging/http/WebDownloader.h"
#include "page/library/WebMaterialStore.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/text/Cp932.h"
#include "support/LeftBehind.h"
#include "support/TempDir.h"

namespace {

using imaging_test::TestHttpServer;
using imaging_test::TestReply;
using page::WebMaterialStore;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

TestReply Body(const std::string& body) {
  TestReply reply;
  reply.body = body;
  return reply;
}

class WebStoreFixture : public ::testing::Test {
 protected:
  TestHttpServer server;
  WebMaterialStore store{imaging_test::PatientConfig()};
};

TEST_F(WebStoreFixture, ASecondRequestIsServedFromTheSameFile) {
  server.Set("/lib/cloud.png", Body("picture"));
  std::string first = server.Url("/lib/cloud.png");
  ASSERT_EQ(store.MakeLocal(first, true), 0);
  EXPECT_EQ(testsupport::ReadText(first), "picture");
  EXPECT_NE(platform::FileNameOf(first).find("PNT"), std::string::npos);
  EXPECT_EQ(platform::ExtensionOf(first), "png");
  std::string second = server.Url("/lib/cloud.png");
  ASSERT_EQ(store.MakeLocal(second, true), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(server.RequestCount(), 1);
  std::string local = "/some/local/file.z4t";
  EXPECT_EQ(store.MakeLocal(local, true), 0);
  EXPECT_EQ(local, "/some/local/file.z4t");
}

TEST_F(WebStoreFixture, AFigureComesWithItsCompanionOrNotAtAll) {
  server.Set("/lib/man_z4k.z4t", Body("figure"));
  std::string path = server.Url("/lib/man_z4k.z4t");
  // No companion on the server: the request fails, and so does the next one
  // instead of answering a figure without its library list.
  EXPECT_LT(store.MakeLocal(path, true), 0);
  path = server.Url("/lib/man_z4k.z4t");
  EXPECT_LT(store.MakeLocal(path, true), 0);
  server.Set("/lib/man_z4k.Z4K", Body("companion"));
  path = server.Url("/lib/man_z4k.z4t");
  ASSERT_EQ(store.MakeLocal(path, true), 0);
  EXPECT_EQ(testsupport::ReadText(path), "figure");
  const std::string companion = path.substr(0, path.rfind('.')) + ".Z4K";
  EXPECT_EQ(testsupport::ReadText(companion), "companion");
}

TEST_F(WebStoreFixture, FailuresAreCodesAndTheNextRequestTriesAgain) {
  TestReply cut = Body(std::string(4000, 'x'));
  cut.cutAfter = 100;
  server.Set("/lib/cut.png", cut);
  std::string path = server.Url("/lib/cut.png");
  EXPECT_EQ(store.MakeLocal(path, false), imaging::WebDownloader::kConnectionLost);
  EXPECT_EQ(path, server.Url("/lib/cut.png"));
  server.Set("/lib/cut.png", Body("whole"));
  ASSERT_EQ(store.MakeLocal(path, false), 0);
  EXPECT_EQ(testsupport::ReadText(path), "whole");
  std::string missing = server.Url("/lib/none.png");
  EXPECT_LT(store.MakeLocal(missing, false), 0);
}

TEST_F(WebStoreFixture, ALongDownloadShowsProgressAndCanBeCancelled) {
  TestReply held = Body(std::string(10000, 'x'));
  held.holdAfter = 10;
  server.Set("/lib/slow.png", held);
  int shown = 0;
  store.SetProgressHook([&](imaging::WebDownloader& job) {
    ++shown;
    job.cancelFlag.store(1);
  });
  std::string path = server.Url("/lib/slow.png");
  EXPECT_EQ(store.MakeLocal(path, false), imaging::WebDownloader::kCancelled);
  EXPECT_EQ(shown, 1);
  server.Release();
  // A quick download shows nothing.
  server.Set("/lib/quick.png", Body("q"));
  path = server.Url("/lib/quick.png");
  EXPECT_EQ(store.MakeLocal(path, false), 0);
  EXPECT_EQ(shown, 1);
}

TEST_F(WebStoreFixture, KeywordListsAndTextsBehindUrls) {
  server.Set("/kw/list.txt", Body(server.Url("/web/") + "\r\n"));
  server.Set("/web/KeyWords_99.txt", Body(*platform::Utf8ToCp932("*雲.png\r\nくも\r\n\r\n")));
  store.AddKeywordUrl(server.Url("/kw/list.txt"));
  store.AddKeywordUrl(server.Url("/kw/list.txt"));
  EXPECT_EQ(store.GetKeywordUrlCount(), 1);
  std::string local, folder;
  ASSERT_EQ(store.GetWebKeywordFile(0, local, folder), 0);
  EXPECT_EQ(folder, server.Url("/web/"));
  std::string text;
  ASSERT_EQ(store.ReadUrlText(server.Url("/web/KeyWords_99.txt"), text), 0);
  EXPECT_EQ(text, "*雲.png\r\nくも\r\n\r\n");
  EXPECT_EQ(store.GetWebKeywordFile(1, local, folder), -9);
}

TEST(WebStore, EveryDownloadedFileGoesWhenTheStoreEnds) {
  TestHttpServer server;
  server.Set("/a.png", Body("a"));
  server.Set("/b_z4k.z4t", Body("b"));
  server.Set("/b_z4k.Z4K", Body("k"));
  std::vector<std::string> files;
  {
    WebMaterialStore store(imaging_test::PatientConfig());
    for (const char* name : {"/a.png", "/b_z4k.z4t", "/missing.png"}) {
      std::string path = server.Url(name);
      store.MakeLocal(path, true);
    }
    files = store.LocalFiles();
    ASSERT_EQ(files.size(), 3u);  // a, the companion, b; the failed one left nothing
    // Each download in a folder of its own, the companion beside its figure,
    // readable by this user alone.
    EXPECT_NE(platform::FolderOf(files[0]), platform::FolderOf(files[2]));
    EXPECT_EQ(platform::FolderOf(files[1]), platform::FolderOf(files[2]));
    for (const std::string& file : files) {
      EXPECT_EQ(ModeOf(platform::FolderOf(file)), S_IFDIR | 0700) << file;
      EXPECT_EQ(ModeOf(file), S_IFREG | 0600) << file;
    }
  }
  for (const std::string& file : files) {
    EXPECT_FALSE(platform::FileExists(file)) << file;
    EXPECT_FALSE(platform::FileExists(platform::FolderOf(file))) << file;
  }
}

// A material whose name has no extension, in a folder whose name has a dot,
// arrives under a temporary name of its own; a failed download, whatever
// its address, leaves nothing in the temporary folder, even before the
// store ends.
TEST(WebStore, NamesWithoutExtensionArriveAndFailuresLeaveNoFile) {
  TestHttpServer server;
  testsupport::TempDir temp;
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
  server.Set("/ok.d/a", Body("material"));
  WebMaterialStore store(imaging_test::PatientConfig());
  std::string path = server.Url("/ok.d/a");
  ASSERT_EQ(store.MakeLocal(path, false), 0);
  EXPECT_EQ(testsupport::ReadText(path), "material");
  EXPECT_EQ(platform::FolderOf(platform::FolderOf(path)), platform::OwnTempFolder());
  EXPECT_EQ(platform::FolderOf(platform::OwnTempFolder()), temp.Path());
  const std::vector<std::string> downloaded{platform::FolderOf(path), path};
  EXPECT_EQ(testsupport::LeftBehind(temp.Path()), downloaded);
  for (const char* missing : {"/no.d/b", "/no.d/c.z4t", "/no_z4k.z4t"}) {
    SCOPED_TRACE(missing);
    std::string url = server.Url(missing);
    EXPECT_EQ(store.MakeLocal(url, true), imaging::WebDownloader::kServerError);
    EXPECT_EQ(url, server.Url(missing));
    EXPECT_EQ(testsupport::LeftBehind(temp.Path()), downloaded);
  }
}


// A keyword list names a web folder: one naming a local folder is refused,
// and no local file is handed to the search as that folder's keywords.
TEST_F(WebStoreFixture, AKeywordListNamingALocalFolderIsRefused) {
  testsupport::TempDir home;
  testsupport::WriteText(home / "KeyWords_99.txt", "*secret\r\nword\r\n\r\n");
  server.Set("/kw/local.txt", Body(home.Path() + "/\r\n"));
  store.AddKeywordUrl(server.Url("/kw/local.txt"));
  std::string local, folder;
  EXPECT_EQ(store.GetWebKeywordFile(0, local, folder), -9);
  EXPECT_TRUE(local.empty());
  EXPECT_TRUE(folder.empty());
}

}  // namespace
