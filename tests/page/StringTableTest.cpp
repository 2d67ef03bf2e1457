/*
 * Tests the program's string table: parsing its tab-separated text form, looking strings up by id
 * directly and through the platform hook, mapping result codes to string ids and messages,
 * reporting codes through the message hook, and the fatal exit. Each test that swaps a platform
 * hook puts the previous one back before any ASSERT could return early, so a failing test leaves
 * no hook installed for later tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "page/base/PnFatal.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "platform/process/Hooks.h"
#include "platform/process/ResStrings.h"

namespace {

using page::ErrorMessageOfCode;
using page::PnLoadString;

// Ends in a full-width space; the fatal message appends an ASCII space, the check's name and its
// number after it, as the first PnFatal test expects.
const std::string kFatalPrefix = "予期せぬ問題のためプログラムを強制終了します。　";
const std::string kGeneric = "何らかのエラーが発生して今の処理を実行できませんでした。";
const std::string kWriteFailed = "ファイルへの書き込みに失敗したため今の処理を実行できませんでした。";
const std::string kDamaged = "ファイルが壊れているため今の処理を実行できませんでした。";

// ---- the table's text form --------------------------------------------------

TEST(StringTable, ParsesEntriesAndKeepsTheirTextExactly) {
  std::map<int, std::string> table;
  // Trace: the comment and blank lines are skipped, the "\r" of "\r\n" is dropped while the space
  // before it stays, and "9\t\ttab inside" splits at the first tab only, so the second tab begins
  // the text.
  ASSERT_TRUE(page::ParseStringTable("# comment\n\n171\ttext with a trailing space \r\n9\t\ttab inside\n", table));
  EXPECT_EQ(table, (std::map<int, std::string>{{171, "text with a trailing space "}, {9, "\ttab inside"}}));
}

TEST(StringTable, RefusesMalformedLinesAndNamesTheLine) {
  struct Case {
    std::string text;
    int badLine;
  };
  // Each case gives the 1-based line the parser reports: no tab, an empty id, letters in the id,
  // and a repeated id, where the comment line still counts toward 3.
  const std::vector<Case> cases = {
      {"1\tone\nno tab here\n", 2},
      {"\tno id\n", 1},
      {"12x\tletters in the id\n", 1},
      {"1\tone\n# fine\n1\tthe same id again\n", 3},
  };
  for (const Case& c : cases) {
    std::map<int, std::string> table;
    int badLine = 0;
    EXPECT_FALSE(page::ParseStringTable(c.text, table, &badLine)) << c.text;
    EXPECT_EQ(badLine, c.badLine) << c.text;
  }
}

TEST(StringTable, ProgramTableHoldsTheFatalPrefixWithItsWideSpace) {
  EXPECT_EQ(PnLoadString(page::kStrFatalPrefix), kFatalPrefix);
  // An id the table lacks answers an empty string rather than failing.
  EXPECT_EQ(PnLoadString(123456), "");
}

TEST(StringTable, InstalledTableAnswersThePlatformsLookups) {
  // Clearing the hook first shows the lookup goes through the hook that InstallProgramStringTable
  // sets, not one left from before.
  const platform::StringTableHook previous = platform::SetStringTableHook(nullptr);
  page::InstallProgramStringTable();
  EXPECT_EQ(platform::LoadResString(page::kStrGenericError), kGeneric);
  platform::SetStringTableHook(previous);
}

// ---- result codes -----------------------------------------------------------

TEST(ResultCodes, MessageIsTheCodesTextASpaceAndTheCode) {
  struct Case {
    int code;
    std::string message;
  };
  // Codes sharing a string id share text, so -11 and -12 differ only in the appended code; -24 has
  // id 0 yet its own message; -99 falls to the generic text.
  const std::vector<Case> cases = {
      {-1, "メモリが足りないため今の処理を実行できませんでした。 -1"},
      {-8, "ディスクがいっぱいで今の処理を実行できませんでした。 -8"},
      {-11, kWriteFailed + " -11"},
      {-12, kWriteFailed + " -12"},
      {-13, kGeneric + " -13"},
      {-14, kDamaged + " -14"},
      {-16, kDamaged + " -16"},
      {-24, "No DirectX -24"},
      {-99, kGeneric + " -99"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorMessageOfCode(c.code), c.message) << c.code;
}

// The whole table of result codes to string ids, -55 to 0 and beyond: each
// code its own entry, codes sharing a message sharing it, -24 no entry, and
// every other code the generic message.
TEST(ResultCodes, EveryCodeTakesItsStringOfTheTable) {
  const std::map<int, int> table = {
      {-1, 172},  {-2, 174},  {-3, 175},  {-4, 176},  {-5, 177},  {-6, 181},  {-7, 182},  {-8, 190},
      {-9, 191},  {-10, 192}, {-11, 193}, {-12, 193}, {-13, 189}, {-14, 194}, {-15, 194}, {-16, 194},
      {-17, 210}, {-18, 265}, {-19, 336}, {-20, 337}, {-21, 266}, {-22, 335}, {-23, 345}, {-24, 0},
      {-25, 345}, {-26, 346}, {-27, 347}, {-28, 348}, {-29, 350}, {-30, 359}, {-36, 381}, {-37, 392},
      {-38, 431}, {-39, 432}, {-40, 467}, {-41, 468}, {-42, 20212}, {-43, 20213},
      {-44, 20214}, {-45, 20215}, {-46, 20830}, {-47, 20831}, {-48, 20832}, {-49, 20833}, {-50, 20876},
      {-51, 20879}, {-52, 20880}, {-53, 20881}, {-54, 20882}, {-55, 20883},
  };
  // Scanning -60 to 5 also covers the gap -31 to -35, codes below -55, and zero and positive
  // codes, all expected to map to 189, the id -13 maps to and whose message is the generic one.
  for (int code = -60; code <= 5; ++code) {
    const auto entry = table.find(code);
    EXPECT_EQ(page::ErrorStringId(code), entry != table.end() ? entry->second : 189) << "code " << code;
  }
  EXPECT_EQ(page::ErrorStringId(-1000), 189);
}

TEST(ResultCodes, EveryCodeOfTheTableHasItsOwnTextInTheProgram) {
  for (int code = -55; code <= -1; ++code) {
    const int id = page::ErrorStringId(code);
    // These three codes are not required to have program text: -24 maps to id 0, and -44 and -45
    // are excluded as well.
    if (code == -24 || code == -44 || code == -45) continue;
    EXPECT_FALSE(PnLoadString(id).empty()) << "code " << code << " string " << id;
  }
}

// A picture past one of the reader's bounds may be whole: each bound's
// message names that bound (with its number, where it has one) and no
// other, and says the file is not necessarily damaged.
TEST(ResultCodes, EachBoundAPictureMayPassIsNamedInItsOwnMessage) {
  struct Case {
    int code;
    std::string bound;
  };
  // kResultPicturePastCanvas appears twice, so its message must hold both phrases; the inner loop
  // skips same-code entries, so neither phrase is forbidden in that message.
  const Case cases[] = {
      {page::kResultPicturePastScans, "スキャンが多すぎる（256 を超える）"},
      {page::kResultPicturePastPasses, "ブロックを平均 16 回より多く読み直す"},
      {page::kResultPicturePastCanvas, "GIF の最初の画像が覆わない部分"},
      {page::kResultPicturePastCanvas, "BMP のランが描かない部分"},
      {page::kResultPicturePastParts, "データの区切り（GIF のブロックなど）が多すぎる"},
  };
  for (const Case& c : cases) {
    const std::string message = ErrorMessageOfCode(c.code);
    EXPECT_NE(message.find(c.bound), std::string::npos) << c.code << ": " << message;
    EXPECT_NE(message.find("ファイルが壊れているとは限りません。"), std::string::npos) << message;
    for (const Case& other : cases) {
      if (other.code == c.code) continue;
      EXPECT_EQ(message.find(other.bound), std::string::npos) << c.code << ": " << message;
    }
  }
}

TEST(ResultCodes, ReportShowsOneOkBoxWithoutIcon) {
  std::vector<std::pair<std::string, unsigned>> shown;
  // Answering OK lets the report finish as if the box was dismissed; each text and flag set is
  // recorded.
  const auto previous = platform::SetMessageHook([&](const std::string& text, const std::string&, unsigned flags) {
    shown.emplace_back(text, flags);
    return platform::kIdOk;
  });
  page::ReportErrorCode(-13);
  platform::SetMessageHook(previous);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, kGeneric + " -13");
  // Flags of exactly kMbOk mean no icon bit is set.
  EXPECT_EQ(shown[0].second, static_cast<unsigned>(platform::kMbOk));
}

// A cancel is what the user chose: neither report says a word of it, with
// or without a file; the codes beside it still speak.
TEST(ResultCodes, ACancelIsNeverReported) {
  std::vector<std::string> shown;
  const auto previous = platform::SetMessageHook([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return platform::kIdOk;
  });
  page::ReportErrorCode(page::kResultCancelled);
  // Both a path and an empty path are tried, so silence holds whether or not a file name would be
  // prefixed.
  page::ReportFileErrorCode(page::kResultCancelled, "/tmp/x.z4t");
  page::ReportFileErrorCode(page::kResultCancelled, "");
  EXPECT_TRUE(shown.empty());
  page::ReportErrorCode(page::kResultNoConnection);
  page::ReportFileErrorCode(page::kResultDownloadTooSlow, "/tmp/x.z4t");
  platform::SetMessageHook(previous);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], page::ErrorMessageOfCode(page::kResultNoConnection));
  // With a file, the path and a newline come before the code's message.
  EXPECT_EQ(shown[1], "/tmp/x.z4t\n" + page::ErrorMessageOfCode(page::kResultDownloadTooSlow));
}

// ---- the fatal exit ---------------------------------------------------------

TEST(PnFatal, MessageNamesTheCheckAfterThePrefix) {
  // While fatalThrows is in scope, PnFatalCheck is expected to throw FatalThrows::Fatal holding
  // its message, so the text can be compared; FAIL catches a return.
  pagetest::ExpectedFatalThrows fatalThrows;
  try {
    page::PnFatalCheck("SDoc", 342);
    FAIL() << "returned";
  } catch (const pagetest::FatalThrows::Fatal& fatal) {
    EXPECT_EQ(std::string(fatal.what()), kFatalPrefix + " SDoc 342");
  }
}

TEST(PnFatalDeathTest, ExitsWithANonZeroCodeAfterShowingTheMessage) {
  // Without that guard the real exit runs in the death-test child; the pattern only needs "SDoc
  // 650" somewhere in its stderr.
  EXPECT_EXIT(page::PnFatalCheck("SDoc", 650), testing::ExitedWithCode(platform::kFatalExitCode), "SDoc 650");
}

}  // namespace
