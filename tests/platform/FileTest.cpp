#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/WriteBehind.h"
#include "platform/process/Memory.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace {

using platform::File;
using platform::FileError;

TEST(File, ReadAnswersWhatItGotAndSeekMovesThePointer) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("ten.bin", std::string("0123456789"));
  File file(path, File::Mode::kRead);
  EXPECT_EQ(file.GetLength(), 10);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.GetPosition(), 4);
  EXPECT_EQ(file.Read(buffer, 16), 6u);  // short only at the end
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.Read(buffer, 16), 0u);
  EXPECT_EQ(file.Seek(2), 2);
  EXPECT_EQ(file.Seek(3, File::Origin::kCurrent), 5);
  EXPECT_EQ(file.Seek(-1, File::Origin::kEnd), 9);
  EXPECT_EQ(file.Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], '9');
}

// Bytes opened in memory answer every read, seek and measure as the same
// bytes in a file on disk do, errors included.
TEST(File, BytesInMemoryReadAsTheSameBytesOnDisk) {
  testsupport::TempDir dir;
  const std::string bytes("0123456789");
  const std::string path = dir.Write("ten.bin", bytes);
  // Each step answers what it saw as text: the bytes read, a position, a
  // length, or "error" for a FileError.
  struct Step {
    std::string name;
    std::function<std::string(File&)> run;
  };
  const auto read = [](std::size_t n) {
    return [n](File& f) {
      std::string out(n, '\0');
      out.resize(f.Read(out.data(), n));
      return out;
    };
  };
  const auto seek = [](std::int64_t offset, File::Origin origin) {
    return [offset, origin](File& f) { return std::to_string(f.Seek(offset, origin)); };
  };
  const std::vector<std::vector<Step>> runs = {
      {{"read 4", read(4)}, {"position", [](File& f) { return std::to_string(f.GetPosition()); }},
       {"read past the end", read(16)}, {"read at the end", read(1)}},
      {{"seek 2", seek(2, File::Origin::kBegin)}, {"+3", seek(3, File::Origin::kCurrent)}, {"read 2", read(2)}},
      {{"from the end", seek(-1, File::Origin::kEnd)}, {"read", read(4)}},
      {{"beyond the end", seek(25, File::Origin::kBegin)}, {"read there", read(3)},
       {"length", [](File& f) { return std::to_string(f.GetLength()); }}},
      {{"before the start", seek(-1, File::Origin::kBegin)}, {"still at", read(1)}},
      {{"back past the start", seek(-4, File::Origin::kCurrent)}, {"read", read(2)}},
  };
  for (const std::vector<Step>& run : runs) {
    File disk(path, File::Mode::kRead);
    File memory;
    memory.OpenBytes(bytes, "in memory");
    EXPECT_TRUE(memory.IsOpen() && memory.IsInMemory());
    for (const Step& step : run) {
      const auto answer = [&](File& f) {
        try {
          return step.run(f);
        } catch (const FileError&) {
          return std::string("error");
        }
      };
      EXPECT_EQ(answer(memory), answer(disk)) << step.name;
    }
  }
}

// Bytes in memory are read only, and a closed one is closed.
TEST(File, BytesInMemoryRefuseWritingAndCloseLikeAFile) {
  const std::string bytes("abc");
  File file;
  file.OpenBytes(bytes, "member");
  EXPECT_THROW(file.Write("x", 1), FileError);
  EXPECT_EQ(bytes, "abc");
  EXPECT_THROW(file.OpenBytes(bytes, "again"), FileError) << "a second open on an open file";
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  char c = 0;
  try {
    file.Read(&c, 1);
    ADD_FAILURE() << "read after close";
  } catch (const FileError& e) {
    EXPECT_EQ(e.ErrorNumber(), EBADF);
    EXPECT_EQ(e.Path(), "member");
  }
}

TEST(File, CreateTruncatesAndWritesEverything) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("old.bin", std::string(100, 'o'));
  {
    File file(path, File::Mode::kCreateWrite);
    file.Write("abc", 3);
    file.Flush();
    EXPECT_EQ(file.GetLength(), 3);
    file.Close();
    file.Close();  // closing twice does nothing
  }
  EXPECT_EQ(testsupport::TempDir::ReadAll(path), (std::vector<unsigned char>{'a', 'b', 'c'}));
}

TEST(File, FailuresAreFileErrorsWithPathAndReason) {
  testsupport::TempDir dir;
  const std::string existing = dir.Write("here.bin", std::string("x"));
  struct Case {
    std::string name;
    std::string path;
    int errorNumber;
    void (*attempt)(const std::string&);
  };
  const std::vector<Case> cases = {
      {"missing file", dir.File("missing"), ENOENT, [](const std::string& p) { File f(p, File::Mode::kRead); }},
      {"folder", dir.Path(), EISDIR, [](const std::string& p) { File f(p, File::Mode::kRead); }},
      {"no folder to create in", dir.File("none/new.bin"), ENOENT,
       [](const std::string& p) { File f(p, File::Mode::kCreateWrite); }},
      {"write to a read-only stream", existing, EBADF,
       [](const std::string& p) {
         File f(p, File::Mode::kRead);
         f.Write("y", 1);
       }},
      {"read after close", existing, EBADF,
       [](const std::string& p) {
         File f(p, File::Mode::kRead);
         f.Close();
         char c;
         f.Read(&c, 1);
       }},
  };
  for (const Case& c : cases) {
    try {
      c.attempt(c.path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.path) << c.name;
      EXPECT_EQ(e.ErrorNumber(), c.errorNumber) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << c.name;
    }
  }
}

// Bytes 0, 1, 2, ... (mod 251) up to `length`, counting every byte it made:
// the work a stream of a package member does as its reader asks.
class CountingSource : public platform::FileSource {
 public:
  explicit CountingSource(std::int64_t length, std::int64_t* made) : length_(length), made_(made) {}
  std::size_t Pull(void* destination, std::size_t n) override {
    auto* out = static_cast<unsigned char*>(destination);
    std::size_t k = 0;
    for (; k < n && at_ < length_; ++k, ++at_) out[k] = static_cast<unsigned char>(at_ % 251);
    *made_ += static_cast<std::int64_t>(k);
    return k;
  }
  std::int64_t MostLeft() const override { return length_ - at_; }

 private:
  std::int64_t length_, at_ = 0;
  std::int64_t* made_;
};

std::string Expected(std::int64_t from, std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<char>((from + static_cast<std::int64_t>(k)) % 251);
  return out;
}

// A file on a source makes only the bytes its reader reads or looks ahead
// at: a look ahead beyond what the source can have fails without making
// any, a seek forwards reads its way, a seek back fails (unless the file
// keeps what it made), and the source handed on goes on where the reader
// stopped, the bytes looked ahead at first.
TEST(File, AStreamMakesOnlyTheBytesItsReaderAsksFor) {
  std::int64_t made = 0;
  File file;
  file.OpenSource(std::make_unique<CountingSource>(1 << 20, &made), "stream");
  EXPECT_TRUE(file.IsStream());
  char buffer[64];
  ASSERT_EQ(file.Read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), Expected(0, 10));
  EXPECT_EQ(made, 10);
  EXPECT_FALSE(file.HasBytesAhead((1 << 20) - 9)) << "one more than there is";
  EXPECT_EQ(made, 10) << "refused from the source's bound, nothing made";
  EXPECT_TRUE(file.HasBytesAhead(1000));
  EXPECT_EQ(made, 1010);
  ASSERT_TRUE(file.Peek(buffer, 20));
  EXPECT_EQ(std::string(buffer, 20), Expected(10, 20));
  EXPECT_EQ(file.GetPosition(), 10) << "a peek reads nothing";
  EXPECT_EQ(file.Seek(5000), 5000);
  EXPECT_EQ(made, 5000);
  EXPECT_THROW(file.Seek(4000), FileError);
  ASSERT_EQ(file.Read(buffer, 8), 8u);
  EXPECT_EQ(std::string(buffer, 8), Expected(5000, 8));
  ASSERT_TRUE(file.HasBytesAhead(100));
  std::unique_ptr<platform::FileSource> rest = file.ReleaseSource();
  EXPECT_FALSE(file.IsOpen());
  ASSERT_EQ(rest->Pull(buffer, 64), 64u);
  EXPECT_EQ(std::string(buffer, 64), Expected(5008, 64));
  EXPECT_EQ(made, 5108) << "the bytes looked ahead at came first";

  // Kept: a seek back lands among the bytes made, none made again.
  made = 0;
  File kept;
  kept.OpenSource(std::make_unique<CountingSource>(100, &made), "kept", true);
  EXPECT_EQ(kept.Seek(60), 60);
  EXPECT_EQ(kept.Seek(20), 20);
  ASSERT_EQ(kept.Read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), Expected(20, 10));
  EXPECT_EQ(made, 60);
  EXPECT_EQ(kept.Read(buffer, 64), 64u);
  EXPECT_EQ(kept.Read(buffer, 64), 6u) << "short only at the end";
  EXPECT_EQ(kept.GetLength(), 100);
  EXPECT_THROW(kept.Write(buffer, 1), FileError);
}

// Whatever a reader does with a stream (reads and looks of every size,
// seeks forwards and, kept, back, the rest handed on), it meets the
// source's bytes in their order: across the small first piece, the large
// blocks after it, and their ends.
TEST(File, AStreamsBytesAreTheSourcesAcrossEveryPieceTheyLieIn) {
  const struct {
    const char* name;
    std::int64_t length;
    bool keep;
  } cases[] = {
      {"empty", 0, false},
      {"a few bytes", 5, false},
      {"about the small first piece", 70000, false},
      {"over three large blocks", (std::int64_t{5} << 20) + 3, false},
      {"kept, about the small first piece", 70000, true},
      {"kept, over three large blocks", (std::int64_t{5} << 20) + 3, true},
  };
  const std::size_t sizes[] = {1, 7, 4096, 65536, 300000, std::size_t{2} << 20, (std::size_t{2} << 20) + 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t random = 12345;
    const auto next = [&random](std::uint32_t below) {
      random = random * 1664525u + 1013904223u;
      return (random >> 8) % below;
    };
    std::int64_t made = 0;
    File file;
    file.OpenSource(std::make_unique<CountingSource>(c.length, &made), "stream", c.keep);
    std::vector<char> buffer((std::size_t{2} << 20) + 1);
    std::int64_t at = 0;
    for (int step = 0; step < 60 && at < c.length; ++step) {
      const std::size_t n = sizes[next(std::size(sizes))];
      const std::int64_t left = c.length - at;
      switch (next(c.keep ? 5 : 4)) {
        case 0: {
          const std::size_t got = file.Read(buffer.data(), n);
          ASSERT_EQ(static_cast<std::int64_t>(got), std::min<std::int64_t>(static_cast<std::int64_t>(n), left));
          ASSERT_EQ(std::string(buffer.data(), got), Expected(at, got)) << "read at " << at;
          at += static_cast<std::int64_t>(got);
          break;
        }
        case 1:
          ASSERT_EQ(file.Peek(buffer.data(), n), static_cast<std::int64_t>(n) <= left);
          if (static_cast<std::int64_t>(n) <= left) {
            ASSERT_EQ(std::string(buffer.data(), n), Expected(at, n));
          }
          break;
        case 2:
          ASSERT_EQ(file.HasBytesAhead(static_cast<std::int64_t>(n)), static_cast<std::int64_t>(n) <= left);
          break;
        case 3:
          at = std::min(c.length, at + static_cast<std::int64_t>(n));
          ASSERT_EQ(file.Seek(static_cast<std::int64_t>(n), File::Origin::kCurrent), at);
          break;
        default:
          at = static_cast<std::int64_t>(next(static_cast<std::uint32_t>(at) + 1));
          ASSERT_EQ(file.Seek(at), at) << "back among the kept bytes";
          break;
      }
      ASSERT_EQ(file.GetPosition(), at);
    }
    if (c.keep) {
      EXPECT_EQ(file.GetLength(), c.length);
      continue;
    }
    // The rest, handed on, goes on where the reader stopped.
    std::unique_ptr<platform::FileSource> rest = file.ReleaseSource();
    std::string tail;
    for (std::size_t got; (got = rest->Pull(buffer.data(), sizes[next(std::size(sizes))])) > 0;)
      tail.append(buffer.data(), got);
    EXPECT_EQ(tail, Expected(at, static_cast<std::size_t>(c.length - at)));
    EXPECT_EQ(made, c.length) << "every byte made once";
  }
}

// Whatever a test leaves kept goes back, and nothing is kept after it.
struct StreamBlocksKeptNone {
  ~StreamBlocksKeptNone() { platform::KeepFreedLargeBlocks(0); }
};

// What a stream makes ahead beyond its first kilobytes goes into the blocks
// the process keeps (readied ones first, their pages mapped already), and
// back to them once read and once the file closes, so the next stream, on
// any thread, writes memory the kernel need not map again.
TEST(File, AStreamTakesKeptBlocksForWhatItMakesAheadAndGivesThemBack) {
  StreamBlocksKeptNone restore;
  constexpr std::size_t kBlock = platform::kStreamBlockBytes;
  platform::KeepFreedLargeBlocks(16 * kBlock);
  ASSERT_EQ(platform::ReadyStreamBlocks(4), 4 * kBlock);
  EXPECT_EQ(platform::KeptLargeBlockBytes(), 4 * kBlock);
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    std::int64_t made = 0;
    File file;
    file.OpenSource(std::make_unique<CountingSource>(3 * kBlock, &made), "stream");
    ASSERT_TRUE(file.HasBytesAhead(static_cast<std::int64_t>(2 * kBlock + 100)));
    EXPECT_EQ(platform::KeptLargeBlockBytes(), kBlock) << "three blocks taken";
    std::vector<char> buffer(kBlock);
    for (std::int64_t at = 0; at < static_cast<std::int64_t>(2 * kBlock); at += static_cast<std::int64_t>(kBlock))
      ASSERT_EQ(file.Read(buffer.data(), kBlock), kBlock);
    EXPECT_EQ(platform::KeptLargeBlockBytes(), 3 * kBlock) << "the two read given back";
    file.Close();
    EXPECT_EQ(platform::KeptLargeBlockBytes(), 4 * kBlock) << "and the last once closed";
  }
}

TEST(WriteBehind, BlocksReachTheFileInTheOrderQueuedAndAFailureStays) {
  testsupport::TempDir dir;
  const std::string path = dir.File("behind.bin");
  // More blocks than the queue holds, of sizes that differ, each byte
  // telling its block; the first bytes written without the thread.
  std::vector<std::string> blocks;
  for (int i = 0; i < 3 * platform::WriteBehind::kQueueSize; ++i)
    blocks.emplace_back(static_cast<std::size_t>(1000 + 37 * i), static_cast<char>('A' + i % 26));
  std::string expected = "head";
  {
    File file(path, File::Mode::kCreateWrite);
    file.Write("head", 4);
    platform::WriteBehind writer(file);
    for (const std::string& block : blocks) {
      writer.Queue(block.data(), block.size());
      expected += block;
    }
    writer.Wait();
    file.Close();
  }
  EXPECT_EQ(testsupport::ReadText(path), expected);

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  File full("/dev/full", File::Mode::kCreateWrite);
  platform::WriteBehind writer(full);
  writer.Queue(blocks[0].data(), blocks[0].size());
  writer.Queue(blocks[1].data(), blocks[1].size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      writer.Wait();
      ADD_FAILURE() << "the failed write went unnoticed";
    } catch (const FileError& e) {
      EXPECT_EQ(e.ErrorNumber(), ENOSPC);
    }
  }
}


// ---- what is not a regular file --------------------------------------------------

// Every kind of thing a path may name besides a regular file, reached
// directly and through a symbolic link, is refused by name and without
// waiting (a FIFO with no writer would hold the opener for good), for
// reading and for writing; nothing is changed or made there. Writing still
// takes a character device: the system's sinks, which never wait.
TEST(File, OpeningRefusesWhatIsNoRegularFileWithoutWaiting) {
  testsupport::TempDir dir;
  std::vector<std::string> fifos;
  int cases = 0;
  for (const testsupport::SpecialKind kind : testsupport::AllSpecialKinds()) {
    const std::string kindName = testsupport::SpecialKindName(kind);
    const std::string direct = dir / ("direct" + std::to_string(static_cast<int>(kind)) + ".Z4G");
    testsupport::MakeSpecial(direct, kind);
    const std::string linked = dir / ("linked" + std::to_string(static_cast<int>(kind)) + ".png");
    ASSERT_EQ(::symlink(direct.c_str(), linked.c_str()), 0);
    if (kind == testsupport::SpecialKind::kFifo) fifos = {direct};
    for (const std::string& path : {direct, linked}) {
      for (const File::Mode mode : {File::Mode::kRead, File::Mode::kCreateWrite}) {
        SCOPED_TRACE(path + (mode == File::Mode::kRead ? " read" : " write"));
        const bool takesIt = mode == File::Mode::kCreateWrite && kind == testsupport::SpecialKind::kDevice;
        bool refused = false;
        std::string message;
        const bool inTime = testsupport::FinishesWithin(
            [&] {
              try {
                File file(path, mode);
              } catch (const FileError& error) {
                refused = error.IsNotRegularFile();
                message = error.what();
              }
            },
            fifos);
        ++cases;
        EXPECT_TRUE(inTime) << "the opener waited";
        EXPECT_EQ(refused, !takesIt) << message;
        if (!takesIt) {
          EXPECT_NE(message.find("it is " + kindName + ", not a regular file"), std::string::npos) << message;
        }
        EXPECT_EQ(platform::NonRegularKind(path), kindName);
      }
    }
    fifos.clear();
  }
  EXPECT_EQ(cases, 16);
  EXPECT_EQ(std::filesystem::status(dir / "direct0.Z4G").type(), std::filesystem::file_type::fifo);
}

// A FIFO that a writer holds open, and one made where a regular file was
// looked at a moment before, are refused all the same.
TEST(File, AFifoWithAWriterIsRefusedAndItsWriterKeepsItsEnd) {
  testsupport::TempDir dir;
  const std::string fifo = dir / "held.txt";
  testsupport::MakeSpecial(fifo, testsupport::SpecialKind::kFifo);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer open without waiting
  ASSERT_GE(reader, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "abc", 3), 3);
  std::string read;
  EXPECT_TRUE(testsupport::FinishesWithin([&] { EXPECT_FALSE(platform::ReadWholeFile(fifo, read, 1 << 20)); }, {fifo}));
  EXPECT_TRUE(read.empty());
  char back[4] = {};
  EXPECT_EQ(::read(reader, back, sizeof back), 3) << "the bytes in the FIFO were left for its reader";
  ::close(writer);
  ::close(reader);
}

TEST(File, ReadWholeFileTakesRegularFilesUpToItsLimit) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("ten.txt", std::string("0123456789"));
  const std::string device = dir / "zero.txt";
  testsupport::MakeSpecial(device, testsupport::SpecialKind::kDevice);
  const struct {
    const char* name;
    std::string path;
    std::int64_t limit;
    bool read;
  } cases[] = {{"within the limit", path, 10, true},
               {"past the limit", path, 9, false},
               {"no file", dir / "missing.txt", 100, false},
               {"a folder", dir.Path(), 100, false},
               {"a device of endless bytes", device, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "old";
    EXPECT_EQ(platform::ReadWholeFile(c.path, out, c.limit), c.read);
    EXPECT_EQ(out, c.read ? "0123456789" : "");
  }
}

// A program started with some of its standard descriptors closed (as a
// launcher may start it) must not hand their numbers to the files it
// opens: what goes to the standard error would land in a page.
TEST(File, StandardDescriptorsTheProcessLacksAreHeldOnNothing) {
  testsupport::TempDir dir;
  const std::vector<std::vector<int>> cases = {{0, 1, 2}, {0}, {1}, {2}, {1, 2}};
  for (const std::vector<int>& closed : cases) {
    const std::string file = dir / ("page" + std::to_string(closed.size()) + std::to_string(closed.front()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct stat before[3] {}, nothing {};
      for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
      for (const int fd : closed) ::close(fd);
      platform::HoldStandardDescriptors();
      const int page = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      if (page <= 2) ::_exit(10);
      (void)!::write(1, "out", 3);
      (void)!::write(2, "err", 3);
      if (::stat("/dev/null", &nothing) != 0) ::_exit(11);
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat now {};
        if (::fstat(fd, &now) != 0) ::_exit(12);
        const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        const struct stat& expected = wasClosed ? nothing : before[fd];
        if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) ::_exit(13 + fd);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed " << closed.size() << " from " << closed.front();
    EXPECT_EQ(testsupport::ReadText(file), "") << "nothing written to the standard output or error reaches the page";
  }
}

}  // namespace
