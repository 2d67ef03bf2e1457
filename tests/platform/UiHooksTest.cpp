// File dialogs, the string table and input state: the hooks the windows fill.
#include <gtest/gtest.h>

#include "platform/desktop/FileDialog.h"
#include "platform/process/InputState.h"
#include "platform/process/ResStrings.h"

namespace {

using namespace platform;

// ParseFileFilter reads the string as alternating description and pattern fields split on '|'; the
// trailing "||" adds no empty pair, as the four-pair result shows.
TEST(FileFilter, SplitsDescriptionPatternPairs) {
  EXPECT_EQ(ParseFileFilter("PNG (*.png)|*.png|Jpeg (*.jpg)|*.jpg|GIF (*.gif)|*.gif|BMP (*.bmp)|*.bmp||"),
            (std::vector<FileFilter>{{"PNG (*.png)", "*.png"},
                                     {"Jpeg (*.jpg)", "*.jpg"},
                                     {"GIF (*.gif)", "*.gif"},
                                     {"BMP (*.bmp)", "*.bmp"}}));
  // A pattern field may join several patterns with ';', and they stay one string.
  EXPECT_EQ(ParseFileFilter("Pictures|*.png;*.jpg"), (std::vector<FileFilter>{{"Pictures", "*.png;*.jpg"}}));
  // A description with no pattern after it yields no filter at all.
  EXPECT_EQ(ParseFileFilter("Lonely description"), std::vector<FileFilter>{});
  EXPECT_EQ(ParseFileFilter(""), std::vector<FileFilter>{});
}

// The extension a save dialog adds to a name typed without one: only a
// filter of one extension has one.
TEST(FileFilter, StandsForAnExtensionOnlyWhenItNamesExactlyOne) {
  const struct {
    const char* patterns;
    const char* extension;
  } cases[] = {
      {"*.png", "png"}, {"*.Z4H", "Z4H"}, {"*.tar.gz", "tar.gz"}, {"*.png;*.jpg", ""},
      {"*.*", ""},      {"*", ""},        {"*.", ""},             {"", ""},
      {"page.z4g", ""}, {"*.j?g", ""},
  };
  // Only the patterns matter here. "*.tar.gz" gives "tar.gz", while two patterns, a wildcard after
  // the dot or no "*." prefix give none.
  for (const auto& c : cases) EXPECT_EQ(FilterExtension({"text", c.patterns}), c.extension) << c.patterns;
}

TEST(UiHooks, HeadlessDefaultsAnswerNothing) {
  std::string path = "stale";
  // With no hook set, the dialog reports no choice and clears the path it was handed, so a stale
  // value never survives.
  EXPECT_FALSE(RunFileDialog(FileDialogRequest{}, path));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(LoadResString(185), "");
  EXPECT_FALSE(IsAsyncKeyDown(VK_CONTROL));
  EXPECT_FALSE(AreMouseButtonsSwapped());

  // SetStringTableHook returns the hook it replaced, and restoring it leaves later tests with the
  // headless default.
  auto oldTable = SetStringTableHook([](int id) { return id == 7 ? std::string("seven") : std::string(); });
  EXPECT_EQ(LoadResString(7), "seven");
  SetStringTableHook(oldTable);
  // The hook confirms every request but fills a path only for a save, so one hook covers both
  // outcomes below.
  auto oldDialog = SetFileDialogHook([](const FileDialogRequest& request, std::string& out) {
    out = request.save ? "/saved" : "";
    return true;
  });
  FileDialogRequest save;
  save.save = true;
  EXPECT_TRUE(RunFileDialog(save, path));
  EXPECT_EQ(path, "/saved");
  EXPECT_FALSE(RunFileDialog(FileDialogRequest{}, path));  // confirmed without a path counts as cancelled
  SetFileDialogHook(oldDialog);
}

}  // namespace
