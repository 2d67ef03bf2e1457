// Saves into a file system that keeps its files in memory (tmpfs, ramfs): a
// file there is memory charged to its writer, so every writer of a save's
// temporary asks the room before the file grows, and a refusal is "not
// enough memory" (ENOMEM), the file there before as it was and nothing
// left beside it. On a disk the same room refuses nothing: the bytes are
// the disk's.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/ImageCodec.h"
#include "support/MemoryMount.h"
#include "support/RoomSeen.h"
#include "support/TempDir.h"

namespace {

using testsupport::ReadText;
using testsupport::WriteText;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A save of `bytes` as one of the program's writers of a save's temporary
// makes it; true when saved.
struct Writer {
  const char* name;
  std::function<bool(const std::string& target, const std::string& bytes)> save;
};

// Through a File on the temporary (as packages and pictures are written),
// `piece` bytes a write; a C stream over it when `stream`.
bool SaveThroughFile(const std::string& target, const std::string& bytes, std::size_t piece, bool stream) {
  return platform::SaveFileSafely(target, [&](platform::SaveTemporary& temporary) {
    platform::File out;
    try {
      out.OpenTemporary(temporary);
      if (!stream) {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
          out.Write(bytes.data() + at, std::min(piece, bytes.size() - at));
        return true;
      }
    } catch (const platform::FileError& e) {
      errno = e.ErrorNumber();
      return false;
    }
    std::FILE* file = platform::OpenWriteStream(out);
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int failure = errno;
    const bool closed = file != nullptr && std::fclose(file) == 0;
    errno = failure;
    return written && closed;
  });
}

std::vector<Writer> Writers(const std::string& sourceFolder) {
  return {
      {"bytes in memory", [](const std::string& target, const std::string& bytes) {
         return platform::WriteFileSafely(target, bytes);
       }},
      {"a file copied",
       [sourceFolder](const std::string& target, const std::string& bytes) {
         const std::string source = sourceFolder + "/source.bin";
         WriteText(source, bytes);
         return platform::CopyFileSafely(source, target);
       }},
      {"a File, 4 KiB a write", [](const std::string& target, const std::string& bytes) {
         return SaveThroughFile(target, bytes, 4096, false);
       }},
      {"a C stream over a File", [](const std::string& target, const std::string& bytes) {
         return SaveThroughFile(target, bytes, 0, true);
       }},
  };
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

bool FolderHeldInMemory(const std::string& folder) {
  const platform::Descriptor held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return held.IsOpen() && platform::FileSystemHeldInMemory(held.Get());
}

// Each writer saves 8 MiB over a file on a tmpfs and a ramfs: where the
// room has less than a write adds, refused with ENOMEM, the file as it was
// and nothing beside it; with room, saved whole. On a disk, saved whatever
// the room.
TEST(MemoryHeldSave, AWriteIntoAFileKeptInMemoryAsksTheRoomAndARefusalLeavesTheFileAsItWas) {
  const testsupport::TempDir disk;
  const std::string bytes(8 * kMiB, 'n');
  for (const char* type : {"tmpfs", "ramfs"}) {
    SCOPED_TRACE(type);
    const testsupport::MemoryMount memory(type);
    if (!memory.Reason().empty()) {
      std::printf("[ skipped  ] %s: %s\n", type, memory.Reason().c_str());
      continue;
    }
    ASSERT_TRUE(FolderHeldInMemory(memory.Path()));
    const std::string target = memory / "page.z4g";
    for (const Writer& writer : Writers(disk.Path())) {
      SCOPED_TRACE(writer.name);
      WriteText(target, "as it was");
      {
        const testsupport::RoomSeen room(1000);
        errno = 0;
        EXPECT_FALSE(writer.save(target, bytes));
        EXPECT_EQ(errno, ENOMEM);
      }
      EXPECT_EQ(ReadText(target), "as it was");
      EXPECT_EQ(NamesIn(memory.Path()), std::vector<std::string>{"page.z4g"});
      const testsupport::RoomSeen room(64 * kMiB);
      EXPECT_TRUE(writer.save(target, bytes));
      EXPECT_TRUE(ReadText(target) == bytes);
    }
  }
  if (FolderHeldInMemory(disk.Path())) GTEST_SKIP() << "the temporary folder is itself kept in memory here";
  const testsupport::TempDir sources;
  const std::string target = disk / "page.z4g";
  for (const Writer& writer : Writers(sources.Path())) {
    SCOPED_TRACE(std::string("on a disk, ") + writer.name);
    const testsupport::RoomSeen room(1000);
    EXPECT_TRUE(writer.save(target, bytes));
    EXPECT_TRUE(ReadText(target) == bytes);
  }
}

// The program's own files written by their name where its temporary folder
// is kept in memory (a record, File::Open; a picture, SaveImageFile) ask
// the room as a save's temporary does: without it, refused with ENOMEM.
TEST(MemoryHeldSave, TheProgramsOwnFilesKeptInMemoryAskTheRoomToo) {
  const testsupport::MemoryMount memory;
  if (!memory.Reason().empty()) GTEST_SKIP() << memory.Reason();
  const std::string record = memory / "record.bin", picture = memory / "picture.bmp";
  const std::string bytes(64 << 10, 'r');
  const platform::Image image(1000, 200, 32, true);  // rows past the room
  const auto writeRecord = [&] {
    platform::File out(record, platform::File::Mode::kCreateWrite);
    out.Write(bytes.data(), bytes.size());
    out.Close();
  };
  {
    const testsupport::RoomSeen room(1000);
    try {
      writeRecord();
      ADD_FAILURE() << "the record was written";
    } catch (const platform::FileError& e) {
      EXPECT_EQ(e.ErrorNumber(), ENOMEM);
    }
    errno = 0;
    std::string why;
    EXPECT_FALSE(platform::SaveImageFile(image, picture, {}, &why));
    EXPECT_EQ(errno, ENOMEM) << why;
  }
  writeRecord();
  EXPECT_EQ(ReadText(record).size(), bytes.size());
  EXPECT_TRUE(platform::SaveImageFile(image, picture));
  platform::Image back;
  EXPECT_TRUE(platform::LoadImageFile(picture, back));
  EXPECT_EQ(back.Width(), 1000);
}

}  // namespace
