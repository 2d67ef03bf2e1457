// Every door through which a file the user names reaches the page: opening
// a page, inserting a picture, a text, another page or a 3D figure. What is
// no regular file (a FIFO, a socket, a folder, a device) is refused as a
// file that cannot be opened, at once and with the page unchanged; a file
// that opens but is damaged (a text file under a page's name, a picture cut
// short) says so with the message the manual promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PageTestSupport.h"
#include "page/model/PageFile.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace {

using testsupport::SpecialKind;

// The manual's words for a damaged file ("壊れたファイルは「ファイルが
// 壊れているため…」と表示され").
constexpr char kDamagedWords[] = "ファイルが壊れているため";

class FileDoors : public pagetest::FigurePageTest {
 protected:
  // Inserts the file as a drop or the insert command does: the code.
  int Insert(page::SDoc& doc, const std::string& path) {
    std::unique_ptr<page::SCom> command;
    int rc = page::MakeInsertFileCommand(doc, path, {200, 100}, -1, command);
    if (rc >= 0) rc = doc.Execute(std::move(command));
    doc.RollbackOpenGroup();
    return rc;
  }
};

TEST_F(FileDoors, WhatIsNoRegularFileIsRefusedAtOnceAtEveryDoor) {
  page::SDoc doc;
  pagetest::AddStandardFigure(doc, 250, 250);
  doc.CloseCommandGroup();
  const std::string before = pagetest::PageBytes(doc);
  const struct {
    const char* door;
    const char* name;
  } doors[] = {{"open a page", "page.Z4G"},   {"insert a picture", "picture.png"}, {"insert a text", "text.txt"},
               {"insert a page", "other.z4g"}, {"insert a figure", "figure.Z4T"},  {"insert a person", "person.Z4H"}};
  int cases = 0;
  for (const SpecialKind kind : testsupport::AllSpecialKinds()) {
    for (const auto& door : doors) {
      SCOPED_TRACE(std::string(door.door) + " from " + testsupport::SpecialKindName(kind));
      const std::string path = dir_ / (std::to_string(cases) + door.name);
      testsupport::MakeSpecial(path, kind);
      const auto type = std::filesystem::symlink_status(path).type();
      int rc = 0;
      const bool inTime = testsupport::FinishesWithin(
          [&] {
            if (std::string(door.door) == "open a page") {
              page::SDoc opened;
              rc = page::LoadSDoc(opened, path);
            } else {
              rc = Insert(doc, path);
            }
          },
          {path});
      EXPECT_TRUE(inTime) << "the door waited";
      EXPECT_EQ(rc, page::kResultCannotOpen);
      EXPECT_EQ(pagetest::PageBytes(doc), before);
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << "left as it was";
      ++cases;
    }
  }
  EXPECT_EQ(cases, 24);
}

TEST_F(FileDoors, FilesThatOpenButAreDamagedSayDamaged) {
  page::SDoc doc;
  const std::string before = pagetest::PageBytes(doc);
  // An 85-byte PNG whose header declares 23170 x 23170 pixels.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string cutPng = "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(23170) + be32(23170) +
                       std::string("\x08\x06\x00\x00\x00", 5) + be32(0) + be32(65536) + "IDAT";
  cutPng += std::string(85 - cutPng.size(), 'x');
  const struct {
    const char* what;
    const char* name;
    std::string bytes;
    bool open;  // opened as a page, else inserted
    int code;
  } cases[] = {
      {"a text file named as a page, opened", "notes.z4g", "just some notes\r\n", true, page::kResultDamaged},
      {"a text file named as a page, inserted", "notes2.Z4G", "just some notes\r\n", false, page::kResultDamaged},
      {"a text file named as a picture", "notes.png", "just some notes\r\n", false, page::kResultDamagedImage},
      {"a PNG cut short of the size it declares", "cut.png", cutPng, false, page::kResultDamagedImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.Write(c.name, c.bytes);
    page::SDoc opened;
    const int rc = c.open ? page::LoadSDoc(opened, path) : Insert(doc, path);
    EXPECT_EQ(rc, c.code);
    EXPECT_NE(page::FileErrorMessage(rc, path).find(kDamagedWords), std::string::npos)
        << page::FileErrorMessage(rc, path);
    EXPECT_EQ(pagetest::PageBytes(doc), before);
  }
}

}  // namespace
