/*
 * Tests for CRWebVerGet, which reads a nine-line news text into a NewsInfo record and then decides
 * whether the record holds news. Evaluate sets newFlag when the published version is above the
 * running one, when the news day is after the last-seen day, or when forceFlag asks; a result
 * clears forceFlag. Run fetches the text from a TestHttpServer, fills the record and evaluates it,
 * leaving newFlag 0 and forceFlag set when no full answer arrives. PrepareRecord must run before
 * Check. stopFlag, set from another thread, ends a Run that is waiting.
 */
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <limits>
#include <vector>

#include "WebTestSupport.h"
#include "imaging/http/CRWebVerGet.h"

// A name of its own: test files are compiled together in batches.
namespace news_check_test {

using imaging::CRWebVerGet;
using imaging::NewsDayNumber;
using imaging::NewsInfo;
using imaging::WebConfig;
using namespace imaging_test;

// Taking unsigned char lets byte values above 0x7f be written as plain literals without a
// narrowing error.
std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// "最新版です" and "新しい素材を公開しました" as the publisher writes them (CP932).
const std::string kNoteSjis = Bytes({0x8d, 0xc5, 0x90, 0x56, 0x94, 0xc5, 0x82, 0xc5, 0x82, 0xb7});
const std::string kNewsSjis = Bytes({0x90, 0x56, 0x82, 0xb5, 0x82, 0xa2, 0x91, 0x66, 0x8d, 0xde, 0x82, 0xf0,
                                     0x8c, 0xf6, 0x8a, 0x4a, 0x82, 0xb5, 0x82, 0xdc, 0x82, 0xb5, 0x82, 0xbd});
const std::string kAddress = "http://www.pennet.example/download/";

// The line order gives the fields as ExpectNewsRead checks them: published major, minor and build,
// note, address, year, month, day, then the news text. Every line, the last included, ends with
// `end`.
std::string NewsText(const std::string& end = "\r\n", const std::string& newsText = kNewsSjis) {
  const std::vector<std::string> lines = {"2", "1", "10", kNoteSjis, kAddress, "2024", "2", "1", newsText};
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

TestReply Serve(std::string body) {
  TestReply reply;
  reply.body = std::move(body);
  return reply;
}

// A record as the caller fills it before a check: running 2.1.5.
void PrepareRecord(NewsInfo& info, bool forced) {
  info.runningMajor = 2;
  info.runningMinor = 1;
  info.runningBuild = 5;
  info.forceFlag.store(forced ? 1 : 0);
}

// Runs one check of url against the record.
void Check(NewsInfo& info, const std::string& url, std::int32_t lastSeenNewsDay = 0) {
  WebConfig config = FastConfig();
  config.newsUrl = url;
  // lastSeenNewsDay is compared with NewsDayNumber of the fetched date. The default 0 is the
  // 1970-01-01 day, so any later date counts as newer.
  CRWebVerGet check(&info, config, lastSeenNewsDay);
  check.Run();
}

void ExpectNewsRead(const NewsInfo& info) {
  EXPECT_EQ(info.publishedMajor, 2);
  EXPECT_EQ(info.publishedMinor, 1);
  EXPECT_EQ(info.publishedBuild, 10);
  EXPECT_EQ(info.versionNote, kNoteSjis);
  EXPECT_EQ(info.downloadAddress, kAddress);
  EXPECT_EQ(info.newsYear, 2024);
  EXPECT_EQ(info.newsMonth, 2);
  EXPECT_EQ(info.newsDay, 1);
}

// PrepareRecord sets only the running numbers and forceFlag, so these fields still hold the values
// checked here unless the check wrote them.
void ExpectNothingRead(const NewsInfo& info) {
  EXPECT_EQ(info.publishedMajor, 0);
  EXPECT_EQ(info.publishedBuild, 0);
  EXPECT_EQ(info.newsYear, 0);
  EXPECT_EQ(info.newsText, "");
}

TEST(NewsEvaluate, NewsComesFromForceNewerVersionOrNewerItem) {
  struct Case {
    const char* name;
    std::int32_t running[3];
    std::int32_t published[3];
    std::int32_t date[3];
    std::int64_t lastSeen;
    bool forced;
    bool expectNews;
  };
  // feb1 is 19754 (see the table below). The case with feb1 - 1 makes the item one day newer than
  // the last one seen.
  const std::int64_t feb1 = NewsDayNumber(2024, 2, 1);
  // Published 2147483647 in every part against running 1.0.0 must still count as newer.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<Case> cases = {
      {"build 5 below build 10", {2, 1, 5}, {2, 1, 10}, {2024, 2, 1}, feb1, false, true},
      {"2.2.0 above 2.1.99, item seen", {2, 2, 0}, {2, 1, 99}, {2024, 2, 1}, feb1, false, false},
      {"2.2.0 above 2.1.99, item newer", {2, 2, 0}, {2, 1, 99}, {2024, 2, 1}, feb1 - 1, false, true},
      {"31 January is the day before 1 February", {2, 2, 0}, {2, 2, 0}, {2024, 2, 1},
       NewsDayNumber(2024, 1, 31), false, true},
      {"nothing new", {2, 2, 0}, {2, 2, 0}, {2024, 2, 1}, feb1, false, false},
      {"forced", {2, 2, 0}, {2, 2, 0}, {2024, 2, 1}, feb1, true, true},
      {"published number at the int32 limit", {1, 0, 0}, {kMax, kMax, kMax}, {2024, 2, 1}, feb1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewsInfo info;
    // The commas make each of these lines a single statement that sets three fields.
    info.runningMajor = c.running[0], info.runningMinor = c.running[1], info.runningBuild = c.running[2];
    info.publishedMajor = c.published[0], info.publishedMinor = c.published[1], info.publishedBuild = c.published[2];
    info.newsYear = c.date[0], info.newsMonth = c.date[1], info.newsDay = c.date[2];
    info.forceFlag.store(c.forced ? 1 : 0);
    CRWebVerGet check(&info, FastConfig(), static_cast<std::int32_t>(c.lastSeen));
    check.Evaluate();
    EXPECT_EQ(info.newFlag.load(), c.expectNews ? 1 : 0);
    // A result answers the forced check; without one it stays asked.
    EXPECT_EQ(info.forceFlag.load(), c.forced && !c.expectNews ? 1 : 0);
  }
}

// News dates count as calendar days: an item of early January is newer
// than one of late December.
TEST(NewsEvaluate, DayNumbersCountCalendarDays) {
  // Each day adds one. 2024-02-29 is 19782, 28 past 2024-02-01, and 2025-01-01 is 20089, one past
  // 2024-12-31, so counting runs on across months and years.
  const std::vector<std::pair<std::array<std::int32_t, 3>, std::int64_t>> days = {
      {{1970, 1, 1}, 0},      {{2000, 3, 1}, 11017},  {{2024, 2, 1}, 19754},
      {{2024, 2, 29}, 19782}, {{2024, 12, 31}, 20088}, {{2025, 1, 1}, 20089},
  };
  for (const auto& [date, number] : days)
    EXPECT_EQ(NewsDayNumber(date[0], date[1], date[2]), number) << date[0] << "-" << date[1] << "-" << date[2];
  EXPECT_LT(NewsDayNumber(2024, 12, 31), NewsDayNumber(2025, 1, 7));

  NewsInfo info;
  info.runningMajor = info.publishedMajor = 2;
  // The versions are equal: major 2 on both sides, minor and build 0. Only the date can give news.
  // 2025-01-03 is 20091, above the 20088 last seen, so newFlag becomes 1.
  info.newsYear = 2025, info.newsMonth = 1, info.newsDay = 3;
  CRWebVerGet check(&info, FastConfig(), static_cast<std::int32_t>(NewsDayNumber(2024, 12, 31)));
  check.Evaluate();
  EXPECT_EQ(info.newFlag.load(), 1);
}

TEST(NewsText, NumbersAreReadLikeTheCLibraryReadsThem) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Leading blanks and a sign are accepted, and reading stops at the first non-digit. Text that
  // starts with a letter, or is empty, gives 0. Values beyond the int32 range saturate at the
  // limit of the matching sign.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"12", 12},  {"  +7 builds", 7},      {"-3", -3},          {"v2", 0},
      {"", 0},     {"99999999999", kMax},   {"-99999999999", kMin},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(imaging::LeadingNumber(text), number) << text;
}

// Each TEST_F builds its own server, so paths set in one test are not seen by another.
class NewsCheck : public ::testing::Test {
 protected:
  TestHttpServer server;
};

TEST_F(NewsCheck, NineLinesFillTheRecordWhateverTheLineEnds) {
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"CR LF", NewsText("\r\n")},
      {"LF", NewsText("\n")},
      {"no end after the last line", NewsText("\r\n").substr(0, NewsText("\r\n").size() - 2)},
      {"a tenth line", NewsText("\r\n") + "not read\r\n"},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    server.Set("/pennet2/pennet2.txt", Serve(body));
    NewsInfo info;
    PrepareRecord(info, false);
    // The last-seen day is the item's own day, so the expected newFlag comes from the version
    // alone.
    Check(info, server.Url("/pennet2/pennet2.txt"), NewsDayNumber(2024, 2, 1));
    ExpectNewsRead(info);
    EXPECT_EQ(info.newsText, kNewsSjis);
    EXPECT_EQ(info.newFlag.load(), 1);  // 2.1.5 runs, 2.1.10 is out
  }
}

TEST_F(NewsCheck, TextsUpToNineThousandBytesAreRead) {
  for (const std::size_t size : {std::size_t{9000}, std::size_t{9001}}) {
    SCOPED_TRACE(size);
    // shortText is the whole nine-line text with an empty news line. Padding the news line with
    // size minus its length makes the body exactly `size` bytes long.
    const std::string shortText = NewsText("\r\n", "");
    const std::string padded = NewsText("\r\n", std::string(size - shortText.size(), 'x'));
    ASSERT_EQ(padded.size(), size);
    server.Set("/news.txt", Serve(padded));
    NewsInfo info;
    PrepareRecord(info, false);
    Check(info, server.Url("/news.txt"));
    if (size == 9000) {
      ExpectNewsRead(info);
      EXPECT_EQ(info.newFlag.load(), 1);
    } else {
      // A body of 9001 bytes is refused as a whole. Not even the first lines reach the record.
      ExpectNothingRead(info);
      EXPECT_EQ(info.newFlag.load(), 0);
    }
  }
}

// A check the user asked for must not report news it could not fetch: the
// force flag stays set so that the caller can say it cannot connect.
TEST_F(NewsCheck, ForcedCheckWithoutReadableAnswerGivesNoNews) {
  TestReply cut = Serve(NewsText());
  cut.cutAfter = 20;
  TestReply unmeasured = Serve(NewsText());
  unmeasured.length = TestReply::Length::kMissing;
  TestReply notFound = Serve(NewsText());  // even a nine-line error page
  notFound.status = 404;
  TestReply silent;
  silent.silent = true;
  server.Set("/cut.txt", cut);
  server.Set("/unmeasured.txt", unmeasured);
  server.Set("/missing.txt", notFound);
  server.Set("/silent.txt", silent);
  // Every way of failing shown here either fails to connect or gives an answer that is incomplete,
  // unmeasured, or not a success. Each one must leave the record as PrepareRecord left it.
  const std::vector<std::pair<const char*, std::string>> urls = {
      {"no network", "http://127.0.0.1:" + std::to_string(TestHttpServer::ClosedPort()) + "/pennet2/pennet2.txt"},
      {"name not resolved", "http://a..invalid/pennet2/pennet2.txt"},
      {"never answers", server.Url("/silent.txt")},
      {"body cut short", server.Url("/cut.txt")},
      {"no Content-Length", server.Url("/unmeasured.txt")},
      {"not found", server.Url("/missing.txt")},
  };
  for (const auto& [name, url] : urls) {
    SCOPED_TRACE(name);
    NewsInfo info;
    PrepareRecord(info, true);
    Check(info, url);
    EXPECT_EQ(info.newFlag.load(), 0);
    EXPECT_EQ(info.forceFlag.load(), 1);
    ExpectNothingRead(info);
  }
}

TEST_F(NewsCheck, ShortTextKeepsWhatItReadButIsNotEvaluated) {
  const std::string text = NewsText();
  std::size_t end = 0;
  // Each pass moves `end` past the next CR LF. After six passes the body keeps the number lines,
  // the note, the address and the year.
  for (int line = 0; line < 6; ++line) end = text.find("\r\n", end) + 2;
  server.Set("/six.txt", Serve(text.substr(0, end)));
  NewsInfo info;
  PrepareRecord(info, true);
  // These values are set before the check. They show that the month, day and text lines, which
  // this body does not have, leave the old contents untouched.
  info.newsMonth = 7;
  info.newsDay = 9;
  info.newsText = "earlier";
  Check(info, server.Url("/six.txt"));
  // The first six lines are still stored. A short text is only kept from evaluation, so forceFlag
  // stays 1.
  EXPECT_EQ(info.publishedBuild, 10);
  EXPECT_EQ(info.downloadAddress, kAddress);
  EXPECT_EQ(info.newsYear, 2024);
  EXPECT_EQ(info.newsMonth, 7);
  EXPECT_EQ(info.newsDay, 9);
  EXPECT_EQ(info.newsText, "earlier");
  EXPECT_EQ(info.newFlag.load(), 0);
  EXPECT_EQ(info.forceFlag.load(), 1);
}

TEST_F(NewsCheck, StopFlagEndsAWaitingCheck) {
  TestReply silent;
  silent.silent = true;
  server.Set("/silent.txt", silent);
  NewsInfo info;
  PrepareRecord(info, true);
  // PatientConfig waits long on a silent server, so only stopFlag can end the check within
  // kHangBound.
  WebConfig config = PatientConfig();  // only the cancel can end it soon
  config.newsUrl = server.Url("/silent.txt");
  CRWebVerGet check(&info, config, 0);
  auto running = std::async(std::launch::async, [&] { check.Run(); });
  // Waiting for the request makes sure the stop arrives while Run is blocked on the reply, not
  // before it has connected.
  EXPECT_TRUE(WaitUntil([&] { return server.RequestCount() == 1; }));
  info.stopFlag.store(1);
  EXPECT_EQ(running.wait_for(testsupport::kHangBound), std::future_status::ready);
  // get() rethrows anything Run threw on the other thread.
  running.get();
  EXPECT_EQ(info.newFlag.load(), 0);
  EXPECT_EQ(info.forceFlag.load(), 1);
}

}  // namespace news_check_test
