// A save answers done only where its file, flushed and read back whole
// from its disk, holds every byte its writer wrote and no other
// (SaveTemporary::Wrote; a File opened on the temporary tells it of every
// write). A disk played to store other bytes (a byte flipped past the
// head or past the first page, writes dropped past 64 KiB, a file cut
// short, a disk that differs from what the system holds of the file)
// makes the save say "writing failed" naming the file, the file there
// before as it was and nothing beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/PlayedDisk.h"
#include "support/TempDir.h"

namespace read_back_test {

using namespace platform;
using namespace testsupport;

// Bytes no run of which is nought, 200 KiB of them.
std::string Content() {
  std::string content(200 << 10, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return content;
}

// A package's way: a placeholder of nought for its directory, the rest,
// then the head and directory over the placeholder, through a File opened
// on the temporary.
FileWriter HeadLast(const std::string& content) {
  return [content](SaveTemporary& temporary) {
    constexpr std::size_t kDirectory = 96;
    File file;
    file.OpenTemporary(temporary);
    file.Seek(static_cast<std::int64_t>(kHeadWrittenLast));
    file.Write(std::string(kDirectory, '\0').data(), kDirectory);
    file.Write(content.data() + kHeadWrittenLast + kDirectory, content.size() - kHeadWrittenLast - kDirectory);
    file.Seek(0);
    file.Write(content.data(), kHeadWrittenLast + kDirectory);
    file.Close();
    return true;
  };
}

// A writer that writes its file in order and then a few bytes again over
// what it wrote, inside it (as a codec that fills in a size it knows at
// its end).
FileWriter WrittenOverInside(const std::string& content, std::size_t at) {
  return [content, at](SaveTemporary& temporary) {
    File file;
    file.OpenTemporary(temporary);
    std::string first = content;
    first.replace(at, 8, "--------");
    file.Write(first.data(), first.size());
    file.Seek(static_cast<std::int64_t>(at));
    file.Write(content.data() + at, 8);
    file.Close();
    return true;
  };
}

struct Road {
  const char* name;
  std::function<bool(const std::string& target, const std::string& content, std::string* error)> save;
};

std::vector<Road> Roads() {
  return {{"bytes in memory",
           [](const std::string& target, const std::string& content, std::string* error) {
             return WriteFileSafely(target, content, error);
           }},
          {"a package's writer, its head last",
           [](const std::string& target, const std::string& content, std::string* error) {
             SaveOptions options;
             options.headWrittenLast = true;
             return SaveFileSafely(target, HeadLast(content), error, options);
           }},
          {"a writer that writes bytes again inside what it wrote",
           [](const std::string& target, const std::string& content, std::string* error) {
             return SaveFileSafely(target, WrittenOverInside(content, 100000), error);
           }},
          {"a copy", [](const std::string& target, const std::string& content, std::string* error) {
             const TempDir source;
             WriteText(source / "source", content);
             return CopyFileSafely(source / "source", target, error);
           }}};
}

// The save refused as "writing failed" naming the file, the old file byte
// for byte, nothing else in the folder.
void ExpectRefused(const Road& road, const std::string& content, const DiskRead& disk,
                   const std::function<void()>& dropped = {}) {
  const TempDir dir;
  const std::string target = dir / "page.z4g";
  WriteText(target, "the old page");
  std::string error;
  {
    const PlayedDisk played(disk, dropped);
    EXPECT_FALSE(road.save(target, content, &error)) << "answered done for bytes its disk does not hold";
  }
  EXPECT_NE(error.find("Writing " + target + " failed"), std::string::npos) << error;
  EXPECT_EQ(ReadText(target), "the old page");
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"}) << "nothing of the save left";
}

TEST(ReadBack, EveryWritersFileWhoseDiskHoldsOtherBytesAnywhereIsRefused) {
  const std::string content = Content();
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    for (const DiskFault& fault : DiskFaults()) {
      SCOPED_TRACE(fault.name);
      ExpectRefused(road, content, fault.read);
    }
    // Its own faults: a file shorter than written, a right head and a
    // wrong last byte.
    SCOPED_TRACE("the read-back's own faults");
    ExpectRefused(road, content, EndingAt(static_cast<std::int64_t>(content.size()) - 1));
    ExpectRefused(road, content, FlippedAt(static_cast<std::int64_t>(content.size()) - 1));
    // The same disk holding what it was given: saved.
    const TempDir dir;
    std::string error;
    ASSERT_TRUE(road.save(dir / "page.z4g", content, &error)) << error;
    EXPECT_EQ(ReadText(dir / "page.z4g"), content);
  }
}

// The bytes are read from the disk, not from what the system holds of the
// file: a disk that differs from that memory only once the save had it
// let go (as a disk that stored other bytes does) is met.
TEST(ReadBack, TheFileIsReadFromItsDiskOnceTheSystemLetItGo) {
  const std::string content = Content();
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    bool dropped = false;
    const DiskRead disk = [&dropped](std::int64_t at, unsigned char* bytes, std::size_t n) {
      return dropped ? FlippedAt(70000)(at, bytes, n) : n;
    };
    ExpectRefused(road, content, disk, [&dropped] { dropped = true; });
  }
}

// A small file (held whole) and a large one written over inside, and a
// writer's bytes the save was never told of.
TEST(ReadBack, AFileWrittenOverInsideSavesAsLastWrittenAndBytesNeverToldOfFailIt) {
  for (const std::size_t size : {std::size_t{4000}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    std::string content = Content();
    content.resize(size, 'z');
    const TempDir dir;
    const std::string target = dir / "page.z4g";
    ASSERT_TRUE(SaveFileSafely(target, WrittenOverInside(content, size / 2)));
    EXPECT_EQ(ReadText(target), content);
    {
      const PlayedDisk played(FlippedAt(static_cast<std::int64_t>(size / 2) + 3));
      EXPECT_FALSE(SaveFileSafely(target, WrittenOverInside(content, size / 2)));
    }
    EXPECT_EQ(ReadText(target), content);
  }
  const TempDir dir;
  const std::string target = dir / "page.z4g";
  WriteText(target, "the old page");
  std::string error;
  EXPECT_FALSE(SaveFileSafely(
      target,
      [](SaveTemporary& temporary) {
        return WriteAllTo(temporary, "told of, ") && WriteAllTo(temporary.Descriptor(), "and not told of");
      },
      &error));
  EXPECT_NE(error.find("Writing " + target + " failed"), std::string::npos) << error;
  EXPECT_EQ(ReadText(target), "the old page");
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
}

}  // namespace read_back_test
