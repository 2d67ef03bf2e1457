/*
 * Exercises the save and open dialog helpers with a fixture that swaps the global string-table and
 * file-dialog hooks for fakes. The fake table answers ids from strings_, and the fake dialog
 * records each request in asked_ and returns answer_. Each test therefore checks both what the
 * helpers asked the dialog for and what they hand back.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "imaging/FileDialogs.h"
#include "platform/desktop/FileDialog.h"
#include "platform/process/ResStrings.h"

namespace {

using namespace imaging;

// A string table and a dialog that records what it was asked and answers
// a fixed path, for one test.
class FakeDialogs : public testing::Test {
 protected:
  FakeDialogs() {
    // Any id missing from strings_ reads as an empty string.
    oldTable_ = platform::SetStringTableHook([this](int id) {
      const auto it = strings_.find(id);
      return it == strings_.end() ? std::string() : it->second;
    });
    oldDialog_ = platform::SetFileDialogHook([this](const platform::FileDialogRequest& request, std::string& out) {
      asked_ = request;
      out = answer_;
      // An empty answer_ acts as a cancelled dialog: no path and a false result.
      return !answer_.empty();
    });
  }
  // Puts back the hooks that were in place before the test, so no later test sees these fakes.
  ~FakeDialogs() override {
    platform::SetStringTableHook(oldTable_);
    platform::SetFileDialogHook(oldDialog_);
  }

  std::map<int, std::string> strings_ = {
      {185, "PNG (*.png)|*.png|Jpeg (*.jpg)|*.jpg|GIF (*.gif)|*.gif|BMP (*.bmp)|*.bmp||"},
      {300, "Export"},
      {301, "page1"},
      {302, "jpg"},
      {400, "Pages (*.z4g)|*.z4g||"},
      {401, "z4g"},
  };
  std::string answer_ = "/home/u/out.jpg";
  platform::FileDialogRequest asked_;

 private:
  platform::StringTableHook oldTable_;
  platform::FileDialogHook oldDialog_;
};

TEST_F(FakeDialogs, ImageSaveDialogPreselectsTheFilterOfTheExtension) {
  // Filter indices count from 1 in the table's order and match the extension regardless of case; 0
  // means no filter matched.
  struct Case {
    std::string extension;
    int index;
  } const cases[] = {{"png", 1}, {"JPG", 2}, {"gif", 3}, {"Bmp", 4}, {"tif", 0}, {"", 0}};
  for (const Case& c : cases) {
    std::string path;
    EXPECT_TRUE(PnUtilSaveFileDialog(kImageFilterStringId, "page", 300, c.extension, path));
    EXPECT_EQ(path, answer_);
    EXPECT_EQ(asked_.filterIndex, c.index) << c.extension;
  }
  EXPECT_TRUE(asked_.save);
  EXPECT_TRUE(asked_.promptOverwrite);
  EXPECT_EQ(asked_.title, "Export");
  EXPECT_EQ(asked_.defaultName, "page");
  ASSERT_EQ(asked_.filters.size(), 4u);
  EXPECT_EQ(asked_.filters[1].patterns, "*.jpg");

  std::string path;
  EXPECT_TRUE(PnUtilSaveFileDialog(400, "page", 300, "png", path));
  EXPECT_EQ(asked_.filterIndex, 0);  // only the image filter is preselected by extension
}

TEST_F(FakeDialogs, ByIdsTakesTheNameAndExtensionFromTheTable) {
  std::string path;
  EXPECT_TRUE(PnUtilSaveFileDialogByIds(kImageFilterStringId, 301, 300, 302, path));
  EXPECT_EQ(asked_.defaultName, "page1");
  EXPECT_EQ(asked_.defaultExtension, "jpg");
  // The extension "jpg" read from id 302 preselects the second filter, as it does in the save
  // case.
  EXPECT_EQ(asked_.filterIndex, 2);
}

TEST_F(FakeDialogs, OpenDialogHasNoDefaultNameAndCancelGivesFalse) {
  std::string path;
  answer_ = "/home/u/page.z4g";
  EXPECT_TRUE(PnUtilOpenFileDialog(400, 401, path));
  EXPECT_EQ(path, "/home/u/page.z4g");
  EXPECT_FALSE(asked_.save);
  EXPECT_TRUE(asked_.defaultName.empty());
  EXPECT_EQ(asked_.defaultExtension, "z4g");
  answer_.clear();
  // With answer_ cleared, the dialog reports a cancel and the path comes back empty.
  EXPECT_FALSE(PnUtilOpenFileDialog(400, 401, path));
  EXPECT_TRUE(path.empty());
}

}  // namespace
