// A save answers done only for the bytes its file's disk holds: once
// written, the file's first bytes are read back from the disk and must be
// those its writer wrote there (SaveTemporary::Wrote; a File opened on the
// temporary tells it of every write). Where a file system stores others (a
// write road the test corrupts on any disk; FAT through fusefat, which
// garbles a rewrite of a small file's start), the save says "writing
// failed" naming the file, and the file there before stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/HeadReadBack.h"
#include "support/LoopMounts.h"
#include "support/TempDir.h"

namespace head_read_back_test {

using namespace platform;
using namespace testsupport;

// While it lives, the save reads back its file's start with one byte other
// than the disk holds, as a file system that stored another would give it.
class CorruptedHead {
 public:
  explicit CorruptedHead(std::size_t at)
      : was_(detail::SetHeadReadBack([at](unsigned char* head, std::size_t size) {
          if (at < size) head[at] ^= 0x20;
        })) {}
  ~CorruptedHead() { detail::SetHeadReadBack(was_); }
  CorruptedHead(const CorruptedHead&) = delete;
  CorruptedHead& operator=(const CorruptedHead&) = delete;

 private:
  detail::HeadChange was_;
};

// A package's way: everything after the head first, the head last, both
// through a File opened on the temporary.
FileWriter HeadLast(const std::string& content) {
  return [content](SaveTemporary& temporary) {
    File file;
    file.OpenTemporary(temporary);
    file.Seek(static_cast<std::int64_t>(kHeadWrittenLast));
    file.Write(content.data() + kHeadWrittenLast, content.size() - kHeadWrittenLast);
    file.Seek(0);
    file.Write(content.data(), kHeadWrittenLast);
    file.Close();
    return true;
  };
}

TEST(HeadReadBack, ASaveWhoseFileBeginsWithOtherBytesThanWrittenSaysWritingFailed) {
  const std::string content = "the new page's first bytes, and the rest of it";
  struct Road {
    const char* name;
    std::function<bool(const std::string& page, std::string* error)> save;
  };
  const std::vector<Road> roads = {
      {"bytes in memory",
       [&](const std::string& page, std::string* error) { return WriteFileSafely(page, content, error); }},
      {"a package's writer, its head last",
       [&](const std::string& page, std::string* error) {
         SaveOptions options;
         options.headWrittenLast = true;
         return SaveFileSafely(page, HeadLast(content), error, options);
       }},
      {"a copy", [&](const std::string& page, std::string* error) {
         const TempDir source;
         WriteText(source / "source", content);
         return CopyFileSafely(source / "source", page, error);
       }}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    for (const std::size_t at : {std::size_t{0}, kHeadWrittenLast - 1}) {
      SCOPED_TRACE(at);
      const TempDir dir;
      const std::string page = dir / "page.z4g";
      WriteText(page, "the old page");
      std::string error;
      {
        const CorruptedHead corrupted(at);
        EXPECT_FALSE(road.save(page, &error));
      }
      EXPECT_NE(error.find("Writing " + page + " failed"), std::string::npos) << error;
      EXPECT_EQ(ReadText(page), "the old page");
      EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"}) << "nothing of the save left";
      ASSERT_TRUE(road.save(page, &error)) << error;
      EXPECT_EQ(ReadText(page), content);
    }
  }
}

// The file is read back from the disk, past what the system holds of it:
// on FAT through fusefat (a FUSE mount of the test's own), which puts a
// write that lies in the cluster its descriptor's last write ended in at
// that end, a page whose head is written last saves small or large, and
// lies there byte for byte (a small one is written again in one go).
TEST(HeadReadBack, APageOnFatThroughFusefatSavesSmallOrLargeAndLiesThereAsWritten) {
  const TempDir dir;
  const LoopMount fat(FileSystemKind::kFuseFat, dir.Path());
  if (!MountedOrSaid(fat, FileSystemKind::kFuseFat)) GTEST_SKIP() << fat.Reason();
  for (const std::size_t size : {222, 347, 5000, 200000}) {
    SCOPED_TRACE(size);
    const std::string page = fat.Path() + "/page" + std::to_string(size) + ".z4g";
    std::string old(size / 2 + 7, 'o');
    WriteText(page, old);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    SaveOptions options;
    options.headWrittenLast = true;
    std::string error;
    EXPECT_TRUE(SaveFileSafely(page, HeadLast(content), &error, options)) << error;
    EXPECT_EQ(ReadText(page), content);
  }
  EXPECT_EQ(ListDirectory(fat.Path()).size(), 4u) << "nothing beside the pages";
}

}  // namespace head_read_back_test
