#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "WebTestSupport.h"
#include "imaging/http/WebDownloader.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/LeftBehind.h"
#include "support/TempDir.h"

// A name of its own: test files are compiled together in batches.
namespace web_downloader_test {

using imaging::WebConfig;
using imaging::WebDownloader;
using namespace imaging_test;

class Download : public ::testing::Test {
 protected:
  // Runs a job to its end on the test thread, as its worker would.
  std::int32_t Fetch(const std::string& url, const std::string& target, const WebConfig& config = FastConfig()) {
    WebDownloader job(config);
    job.url = url;
    job.MakeTargetPath(target);
    WebDownloader::ThreadProc(&job);
    EXPECT_EQ(job.doneFlag.load(), 1);
    return job.progress.load();
  }

  TestHttpServer server;
  TempFolder folder;
};

struct CompleteCase {
  const char* name;
  TestReply reply;
  std::string expected;  // the file's content
};

TEST_F(Download, CompleteAnswersAreWrittenWhole) {
  const std::string marker = "<p>error (files.test)</p>";
  auto pattern = [](std::uint64_t size, std::size_t piece = 1000) {
    TestReply r;
    r.patternSize = size;
    r.pieceSize = piece;  // pieces that do not line up with 4096
    return r;
  };
  TestReply slow;
  slow.body = Pattern(16 * 512);
  slow.pieceSize = 512;
  slow.pieceDelay = 100ms;  // 1.6 s in all, each gap a tenth of the 1 s silence bound
  TestReply lateMarker;
  lateMarker.body = Pattern(4096) + marker;
  TestReply otherHost;
  otherHost.body = "<p>error (elsewhere.test)</p>";
  TestReply moved;
  moved.status = 302;
  moved.location = "/moved-here.bin";
  server.Set("/moved-here.bin", pattern(5000));

  const std::vector<CompleteCase> cases = {
      {"empty", pattern(0), ""},
      {"one piece", pattern(4096), Pattern(4096)},
      {"two pieces", pattern(8192), Pattern(8192)},
      {"two pieces and a byte", pattern(8193), Pattern(8193)},
      {"one large write", pattern(100000, 64 * 1024), Pattern(100000)},
      {"slow but steady", slow, slow.body},
      {"marker after the first piece", lateMarker, lateMarker.body},
      {"marker of another host", otherHost, otherHost.body},
      {"redirected", moved, Pattern(5000)},
  };
  for (const CompleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.Set("/item.bin", c.reply);
    const std::string target = folder.File(std::string(c.name) + ".bin");  // a target is always a new file
    EXPECT_EQ(Fetch(server.Url("/item.bin"), target), WebDownloader::kDone);
    EXPECT_TRUE(ReadWholeFile(target) == c.expected);
  }
}

struct FailureCase {
  const char* name;
  TestReply reply;
  std::int32_t code;
};

TEST_F(Download, BrokenAnswersFailAndLeaveNoFile) {
  auto reply = [](std::uint64_t size) {
    TestReply r;
    r.patternSize = size;
    r.pieceSize = 1000;
    return r;
  };
  TestReply cut = reply(10000);
  cut.cutAfter = 6000;
  TestReply overstated = reply(10000);
  overstated.length = TestReply::Length::kDeclared;
  overstated.declaredLength = 20000;
  TestReply unmeasured = reply(10000);
  unmeasured.length = TestReply::Length::kMissing;
  TestReply notFound;
  notFound.status = 404;
  notFound.body = "<html>Not Found</html>";
  TestReply errorPage;
  errorPage.body = "<html><p>error (files.test)</p></html>" + Pattern(9000);
  TestReply silent;
  silent.silent = true;
  TestReply stalledAtStart = reply(10000);
  stalledAtStart.holdAfter = 0;
  TestReply stalledMidway = reply(10000);
  stalledMidway.holdAfter = 5000;

  const std::vector<FailureCase> cases = {
      {"body cut short", cut, WebDownloader::kConnectionLost},
      {"length larger than the body", overstated, WebDownloader::kConnectionLost},
      {"no Content-Length", unmeasured, WebDownloader::kCannotOpen},
      {"not found", notFound, WebDownloader::kServerError},
      {"error page", errorPage, WebDownloader::kServerError},
      {"never answers", silent, WebDownloader::kCannotOpen},
      {"stalls after the head", stalledAtStart, WebDownloader::kConnectionLost},
      {"stalls in the body", stalledMidway, WebDownloader::kConnectionLost},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.Set("/item.bin", c.reply);
    const std::string target = folder.File("item.bin");
    EXPECT_EQ(Fetch(server.Url("/item.bin"), target), c.code);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

// Each kind of material has its ceiling: a length announced beyond it is
// refused before anything is written, whatever the server would send; an
// answer without a length is refused at once too, however long its body.
TEST_F(Download, MaterialsBeyondTheCeilingOfTheirKindAreRefusedUnwritten) {
  WebConfig config = FastConfig();
  config.downloadLimits.textBytes = 1000;
  config.downloadLimits.pathListBytes = 1000;
  config.downloadLimits.pictureBytes = 5000;
  config.downloadLimits.materialBytes = 20000;
  auto sized = [](std::uint64_t size) {
    TestReply r;
    r.patternSize = size;
    return r;
  };
  TestReply huge = sized(10 << 20);  // announces far more than it sends
  huge.length = TestReply::Length::kDeclared;
  huge.declaredLength = 1000000000000000ull;
  TestReply endless = sized(1ull << 40);
  endless.length = TestReply::Length::kMissing;
  struct Case {
    const char* path;
    TestReply reply;
    std::int32_t code;
  };
  const std::vector<Case> cases = {
      {"/list.txt", sized(1000), WebDownloader::kDone},
      {"/list.txt", sized(1001), WebDownloader::kTooLarge},
      {"/figure_z4k.Z4K", sized(1001), WebDownloader::kTooLarge},
      {"/picture.PNG", sized(5000), WebDownloader::kDone},
      {"/picture.jpeg", sized(5001), WebDownloader::kTooLarge},
      {"/figure.z4h", sized(20000), WebDownloader::kDone},
      {"/figure.z4h", sized(20001), WebDownloader::kTooLarge},
      {"/scene.z4t", huge, WebDownloader::kTooLarge},
      {"/scene.z4t", endless, WebDownloader::kCannotOpen},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.reply.patternSize));
    server.Set(c.path, c.reply);
    const std::string target = folder.File(std::to_string(++n));
    EXPECT_EQ(Fetch(server.Url(c.path), target, config), c.code);
    EXPECT_EQ(std::filesystem::exists(target), c.code == WebDownloader::kDone);
  }
}

// A length the disk has no room for (its reserve kept) is refused at once
// as a full disk.
TEST_F(Download, MoreThanTheDiskHoldsIsRefusedAtOnce) {
  WebConfig config = FastConfig();
  config.downloadLimits.materialBytes = std::numeric_limits<std::int64_t>::max();
  TestReply huge;
  huge.patternSize = 10 << 20;
  huge.length = TestReply::Length::kDeclared;
  huge.declaredLength = 1000000000000000ull;  // a petabyte
  server.Set("/scene.z4t", huge);
  const std::string target = folder.File("scene.z4t");
  EXPECT_EQ(Fetch(server.Url("/scene.z4t"), target, config), WebDownloader::kDiskFull);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The disk keeps its reserve: a small material that fits the room left but
// not the room and the reserve is refused as a full disk, nothing written;
// without a reserve the same material arrives. The reserve is set far above
// the room there is, so that what other programs free meanwhile changes
// nothing.
TEST_F(Download, TheDiskKeepsItsReserve) {
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(folder.File(".").c_str(), &disk), 0);
  const auto room = static_cast<std::int64_t>(std::min<unsigned long long>(
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize, std::numeric_limits<std::int64_t>::max() / 4));
  TestReply small;
  small.patternSize = 1000;
  server.Set("/scene.z4t", small);
  struct Case {
    const char* name;
    std::int64_t reserve;
    std::int32_t code;
  } const cases[] = {
      {"no reserve", 0, WebDownloader::kDone},
      {"a reserve beyond the room", room + (std::int64_t{1} << 30), WebDownloader::kDiskFull},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebConfig config = FastConfig();
    config.downloadLimits.diskReserveBytes = c.reserve;
    const std::string target = folder.File("scene" + std::to_string(++n) + ".z4t");
    EXPECT_EQ(Fetch(server.Url("/scene.z4t"), target, config), c.code);
    EXPECT_EQ(std::filesystem::exists(target), c.code == WebDownloader::kDone);
  }
}

// A server that sends a byte now and then, never silent long enough for
// the silence bound, is given up as too slow once a whole window passes
// below the slowest rate: whether the bytes that drip are the body's or
// the head's, a byte every 50 ms or one a second as a user met it, and the
// same every time (run after run, each ending with the same code, nothing
// written, no sooner than the window and long before the silence bound
// could end it at all). A steady server above the rate arrives whole.
TEST_F(Download, AServerDrippingBytesIsGivenUpAsTooSlowEveryTime) {
  // The steady server first, while no dripping answer holds the test
  // server (it answers one at a time).
  {
    WebConfig config = FastConfig();
    config.downloadTimeouts.rateWindow = 400ms;
    config.downloadTimeouts.rateBytes = 100;
    TestReply steady;
    steady.patternSize = 4000;
    steady.pieceSize = 100;
    steady.pieceDelay = 20ms;
    server.Set("/steady.z4t", steady);
    EXPECT_EQ(Fetch(server.Url("/steady.z4t"), folder.File("steady.z4t"), config), WebDownloader::kDone);
    EXPECT_EQ(ReadWholeFile(folder.File("steady.z4t")), Pattern(4000));
  }

  TestReply dripping;
  dripping.patternSize = 60;
  dripping.pieceSize = 1;
  dripping.pieceDelay = 50ms;  // well within the 1 s silence bound
  TestReply drippingHead = dripping;
  drippingHead.trickleHead = true;
  TestReply everySecond = dripping;
  everySecond.pieceDelay = 1000ms;
  server.Set("/slow.z4t", dripping);
  server.Set("/slow-head.z4t", drippingHead);
  server.Set("/second.z4t", everySecond);
  struct Case {
    const char* path;
    std::chrono::milliseconds window;
    std::int64_t bytes;
    std::chrono::milliseconds stall;
  } const cases[] = {
      {"/slow.z4t", 400ms, 100, 1000ms},
      // libcurl hands the head over by whole lines: a line dripping in
      // for longer than the silence bound is silence.
      {"/slow-head.z4t", 400ms, 100, 2000ms},
      {"/second.z4t", 1500ms, 8, 3000ms},
  };
  for (const Case& c : cases) {
    WebConfig config = FastConfig();
    config.downloadTimeouts.rateWindow = c.window;
    config.downloadTimeouts.rateBytes = c.bytes;
    config.downloadTimeouts.stall = c.stall;
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(std::string(c.path) + " run " + std::to_string(run));
      const std::string target = folder.File("slow.z4t");
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(Fetch(server.Url(c.path), target, config), WebDownloader::kTooSlow);
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_GE(took, c.window);
      // Far beyond any slow run: the second window ends it at the latest.
      EXPECT_LT(took, 2 * c.window + 30s);
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

// The target is always a new file of this user's alone: a file already at
// its name is left as it is, and so is the file a planted link points to.
TEST_F(Download, TheTargetIsANewPrivateFileNeverAnExistingOneNorALink) {
  TestReply fine;
  fine.body = "server bytes";
  server.Set("/item.z4t", fine);
  const std::string victim = folder.File("victim");
  testsupport::WriteText(victim, "precious");
  const std::string link = folder.File("link.z4t");
  std::filesystem::create_symlink(victim, link);
  const std::string existing = folder.File("existing.z4t");
  testsupport::WriteText(existing, "kept");
  EXPECT_EQ(Fetch(server.Url("/item.z4t"), link, FastConfig()), WebDownloader::kCannotCreate);
  EXPECT_EQ(ReadWholeFile(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Fetch(server.Url("/item.z4t"), existing, FastConfig()), WebDownloader::kCannotCreate);
  EXPECT_EQ(ReadWholeFile(existing), "kept");

  const mode_t kept = ::umask(0);  // however open the process's mask
  const std::string fresh = folder.File("fresh.z4t");
  const std::int32_t code = Fetch(server.Url("/item.z4t"), fresh, FastConfig());
  ::umask(kept);
  EXPECT_EQ(code, WebDownloader::kDone);
  struct stat status {};
  ASSERT_EQ(::lstat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFREG | 0600u);
}

TEST_F(Download, ErrorStatusLeavesAnExistingTargetAlone) {
  const std::string target = folder.File("kept.bin");
  std::ofstream(target) << "previous";
  TestReply notFound;
  notFound.status = 404;
  notFound.body = "gone";
  server.Set("/kept.bin", notFound);
  EXPECT_EQ(Fetch(server.Url("/kept.bin"), target), WebDownloader::kServerError);
  EXPECT_EQ(ReadWholeFile(target), "previous");
}

TEST_F(Download, UnreachableAddressesAndUnwritableTargets) {
  TestReply fine;
  fine.body = "content";
  server.Set("/fine.bin", fine);
  const std::string closed = "http://127.0.0.1:" + std::to_string(TestHttpServer::ClosedPort()) + "/x.bin";
  struct Case {
    const char* name;
    std::string url;
    std::string target;
    std::int32_t code;
  };
  const std::vector<Case> cases = {
      {"no network", closed, folder.File("a.bin"), WebDownloader::kCannotOpen},
      // An empty label cannot resolve, and needs no name server to say so.
      {"name not resolved", "http://a..invalid/x.bin", folder.File("b.bin"), WebDownloader::kNoConnection},
      {"not a web address", "file:///etc/hostname", folder.File("c.bin"), WebDownloader::kCannotOpen},
      {"target folder missing", server.Url("/fine.bin"), folder.File("none/d.bin"), WebDownloader::kCannotCreate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fetch(c.url, c.target), c.code);
    EXPECT_FALSE(std::filesystem::exists(c.target));
  }
}

TEST_F(Download, CancelEndsTheDownloadAtAnyMoment) {
  TestReply silent;
  silent.silent = true;
  TestReply paused;
  paused.patternSize = 200000;
  paused.holdAfter = 8192;  // 4 %
  struct Case {
    const char* name;
    TestReply reply;
    std::int32_t progressBeforeCancel;
  };
  const std::vector<Case> cases = {{"waiting for the answer", silent, 0}, {"in the body", paused, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Set("/big.bin", c.reply);
    const int requestsBefore = server.RequestCount();
    WebDownloader job(PatientConfig());  // only the cancel can end it soon
    job.url = server.Url("/big.bin");
    job.MakeTargetPath(folder.File("big.bin"));
    std::thread worker(WebDownloader::ThreadProc, &job);
    EXPECT_TRUE(WaitUntil([&] {
      return server.RequestCount() > requestsBefore && job.progress.load() >= c.progressBeforeCancel;
    }));
    job.cancelFlag.store(1);
    EXPECT_TRUE(WaitUntil([&] { return job.doneFlag.load() == 1; }));
    worker.join();
    EXPECT_EQ(job.progress.load(), WebDownloader::kCancelled);
    EXPECT_FALSE(std::filesystem::exists(job.targetPath));
  }
}

// Checks the file against the pattern a mebibyte at a time.
bool FileHoldsPattern(const std::string& path, std::uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  std::uint64_t offset = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i)
      if (block[static_cast<std::size_t>(i)] != PatternByte(offset + static_cast<std::uint64_t>(i))) return false;
    offset += static_cast<std::uint64_t>(in.gcount());
  }
  return offset == size;
}

TEST_F(Download, LargeDownloadReportsRisingProgressAndArrivesIntact) {
  constexpr std::uint64_t kSize = 50ull << 20;
  TestReply large;
  large.patternSize = kSize;
  // A pause at 80 %, far beyond where a 32-bit per cent product overflows.
  large.holdAfter = 40ull << 20;
  server.Set("/large.z4n", large);
  WebDownloader job(PatientConfig());
  job.url = server.Url("/large.z4n");
  job.MakeTargetPath(folder.File("large.z4n"));

  std::vector<std::int32_t> seen;
  auto sample = [&] {
    const std::int32_t value = job.progress.load();
    if (seen.empty() || seen.back() != value) seen.push_back(value);
    return value;
  };
  std::thread worker(WebDownloader::ThreadProc, &job);
  EXPECT_TRUE(WaitUntil([&] {
    const std::int32_t value = sample();
    return value >= 80 || value < 0;
  }));
  server.Release();
  EXPECT_TRUE(WaitUntil([&] { return job.doneFlag.load() == 1; }));
  worker.join();
  sample();

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), WebDownloader::kDone);
  EXPECT_NE(std::find(seen.begin(), seen.end(), 80), seen.end());
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_GE(seen[i], 0);
    EXPECT_LE(seen[i], 100);
    EXPECT_LT(seen[i], seen[i + 1]);
  }
  EXPECT_TRUE(FileHoldsPattern(job.targetPath, kSize));
}

TEST(DownloadTarget, GivenPathIsKeptAndEmptyOneBecomesANewPrivateFolder) {
  struct Case {
    const char* name;
    std::string url;
    std::string given;
    std::string expectedEnd;  // with an empty given path
  };
  const std::vector<Case> cases = {
      {"given path", "http://www.pennet.example/lib/item.z4n", "/somewhere/else.bin", ""},
      {"extension of the file", "http://www.pennet.example/lib/item.z4n", "", ".z4n"},
      // A dot in a folder or the host is no extension.
      {"dot only in a folder", "http://www.pennet.example/lib.v2/item", "", ""},
      {"dot only in the host", "http://www.pennet.example", "", ""},
      {"query and fragment left out", "http://www.pennet.example/lib/item.z4n?v=1.2#a.b", "", ".z4n"},
  };
  std::vector<std::string> folders;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebDownloader job;
    job.url = c.url;
    const std::string target = job.MakeTargetPath(c.given);
    EXPECT_EQ(target, job.targetPath);
    if (!c.given.empty()) {
      EXPECT_EQ(target, c.given);
      continue;
    }
    // "<own folder>/PNTxxxxxx/PNTxxxxxx" + "." + extension, in a folder made for
    // it that only this user may enter; the file itself is not made yet.
    const std::string folder = platform::FolderOf(target);
    folders.push_back(folder);
    EXPECT_EQ(platform::FolderOf(folder), platform::OwnTempFolder());
    EXPECT_EQ(platform::FileNameOf(folder).substr(0, 3), "PNT");
    EXPECT_EQ(target, folder + "/" + platform::FileNameOf(folder) + c.expectedEnd);
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode, S_IFDIR | 0700u);
    EXPECT_FALSE(std::filesystem::exists(target));
    std::filesystem::remove(folder);
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(std::adjacent_find(folders.begin(), folders.end()), folders.end()) << "a folder for each download";
}

// A download into a temporary name, failed for whatever reason, leaves
// nothing in the temporary folder: neither its target nor the empty file
// that reserved the name. A successful one keeps both until its owner
// deletes them.
TEST_F(Download, AFailedDownloadLeavesNoTemporaryFile) {
  TempFolder temp;
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.File(""));
  TestReply fine;
  fine.body = "content";
  TestReply notFound;
  notFound.status = 404;
  TestReply cut;
  cut.patternSize = 10000;
  cut.pieceSize = 1000;
  cut.cutAfter = 3000;
  server.Set("/ok.d/a", fine);
  server.Set("/gone.d/b", notFound);
  server.Set("/cut.d/c.z4t", cut);
  server.Set("/gone.png", notFound);
  const std::string closed = "http://127.0.0.1:" + std::to_string(TestHttpServer::ClosedPort()) + "/x.d/y";
  struct Case {
    const char* name;
    std::string url;
    std::int32_t code;
  };
  const std::vector<Case> failures = {
      {"error status, no extension", server.Url("/gone.d/b"), WebDownloader::kServerError},
      {"error status", server.Url("/gone.png"), WebDownloader::kServerError},
      {"cut short", server.Url("/cut.d/c.z4t"), WebDownloader::kConnectionLost},
      {"no server", closed, WebDownloader::kCannotOpen},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    WebDownloader job(FastConfig());
    job.url = c.url;
    ASSERT_FALSE(job.MakeTargetPath("").empty());
    WebDownloader::ThreadProc(&job);
    EXPECT_EQ(job.progress.load(), c.code);
    EXPECT_EQ(testsupport::LeftBehind(temp.File("")), std::vector<std::string>{}) << job.targetPath;
  }
  WebDownloader job(FastConfig());
  job.url = server.Url("/ok.d/a");
  const std::string target = job.MakeTargetPath("");
  WebDownloader::ThreadProc(&job);
  EXPECT_EQ(job.progress.load(), WebDownloader::kDone);
  EXPECT_EQ(platform::FolderOf(platform::FolderOf(target)), platform::OwnTempFolder());
  EXPECT_EQ(platform::FolderOf(platform::OwnTempFolder()), platform::FolderOf(temp.File("")));
  EXPECT_EQ(ReadWholeFile(target), "content");
  // Deleting the download takes its folder with it.
  WebDownloader::RemoveDownload(target);
  EXPECT_EQ(testsupport::LeftBehind(temp.File("")), std::vector<std::string>{});
}

}  // namespace web_downloader_test
