// A save answers that it saved only when the page's name holds the file it
// wrote. Another member of a team folder who swaps the save's temporary for
// a link or a file of his a moment before the rename that puts it in place
// has the rename move his to the page's name: the save says it did not take
// the name, and where the content it wrote is now (where he moved it, when
// that is in the page's folder); her next save, said to go over his file,
// puts her page back. The moment is made certain: the saving thread's
// rename waits (a seccomp filter hands it to this test first) while the
// swap is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/HeldRenames.h"
#include "support/NamedTemporaries.h"
#include "support/TempDir.h"

namespace save_takes_the_name_test {

using namespace platform;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

// Runs `save` on a thread of its own whose renames each wait until
// `beforeRename` has run here; answers what `save` answered, or nothing
// where the system hands no system call to another thread (no seccomp
// notices).
std::optional<bool> SaveWithRenamesHeld(const std::function<bool()>& save, const std::function<void()>& beforeRename) {
  std::atomic<int> listener{-2};
  std::atomic<bool> done{false};
  bool saved = false;
  std::thread saver([&] {
    // The filter holds this thread's renames alone.
    const int fd = testsupport::HoldRenamesOfThisThread();
    listener = fd;
    if (fd >= 0) saved = save();
    done = true;
  });
  while (listener == -2) std::this_thread::yield();
  const Descriptor notices(listener);
  if (notices.IsOpen()) testsupport::AnswerHeldRenames(notices.Get(), done, beforeRename);
  saver.join();
  std::optional<bool> answer;
  if (notices.IsOpen()) answer = saved;
  return answer;
}

TEST(SaveTakesTheName, ASaveWhoseTemporaryWasSwappedBeforeItsRenameSaysItDidNotTakeTheNameAndWhereItsFileIs) {
  enum class Swap { kNone, kForALink, kForAFile, kForAFileAndMovedAway };
  struct Case {
    const char* name;
    bool named;  // the road of a file system that makes no file without a name
    Swap swap;   // what is put at the temporary's name as the rename begins
  };
  int held = 0;
  for (const Case& c : {Case{"its temporary left alone", false, Swap::kNone},
                        Case{"swapped for a link, without a name", false, Swap::kForALink},
                        Case{"swapped for a link, named from the start", true, Swap::kForALink},
                        Case{"swapped for his file", false, Swap::kForAFile},
                        Case{"swapped for his file, named from the start", true, Swap::kForAFile},
                        Case{"swapped for his file, hers moved to another folder", false,
                             Swap::kForAFileAndMovedAway}}) {
    SCOPED_TRACE(c.name);
    const TempDir dir, elsewhere;
    std::optional<testsupport::NamedTemporaries> named;
    if (c.named) named.emplace();
    const std::string page = dir / "page.z4g", taxes = dir / "taxes.txt";
    const std::string moved = c.swap == Swap::kForAFileAndMovedAway ? elsewhere / "moved" : dir / "moved";
    WriteText(page, "her old page");
    WriteText(taxes, "her taxes");
    std::string error, landedAt = "(not said)";
    SaveRefusal refusal = SaveRefusal::kNone;
    SaveOptions options;
    options.refusal = &refusal;
    options.landedAt = &landedAt;
    int swaps = 0;
    const std::optional<bool> saved = SaveWithRenamesHeld(
        [&] { return WriteFileSafely(page, "her new page", &error, options); },
        [&] {
          if (c.swap == Swap::kNone) return;
          for (const std::string& name : ListDirectory(dir.Path())) {
            if (!IsSaveTemporaryName(name)) continue;
            const std::string temporary = dir / name;
            if (::rename(temporary.c_str(), moved.c_str()) != 0) continue;
            if (c.swap == Swap::kForALink ? ::symlink(taxes.c_str(), temporary.c_str()) == 0
                                          : (WriteText(temporary, "his page"), FileExists(temporary)))
              ++swaps;
          }
        });
    if (!saved) {
      std::printf("[ skipped  ] %s: the system hands no system call to another thread\n", c.name);
      continue;
    }
    ++held;
    const bool swapped = c.swap != Swap::kNone;
    EXPECT_EQ(*saved, !swapped) << error;
    EXPECT_EQ(swaps, swapped ? 1 : 0);
    struct stat atName {};
    ASSERT_EQ(::lstat(page.c_str(), &atName), 0);
    EXPECT_EQ(S_ISLNK(atName.st_mode), c.swap == Swap::kForALink) << "what the rename moved there";
    EXPECT_EQ(ReadText(taxes), "her taxes");
    if (!swapped) {
      EXPECT_EQ(ReadText(page), "her new page");
      EXPECT_EQ(landedAt, "(not said)");
      continue;
    }
    EXPECT_EQ(refusal, SaveRefusal::kNameNotTaken);
    EXPECT_NE(error.find("did not take the name"), std::string::npos) << error;
    EXPECT_EQ(ReadText(moved), "her new page") << "what she wrote, where he moved it";
    if (c.swap == Swap::kForAFileAndMovedAway) {
      EXPECT_EQ(landedAt, "") << "no longer in the page's folder";
      EXPECT_NE(error.find("no longer in that folder"), std::string::npos) << error;
    } else {
      EXPECT_EQ(landedAt, moved) << "where her page lies now";
      EXPECT_NE(error.find(moved), std::string::npos) << error;
    }
    if (c.swap == Swap::kForALink) continue;
    // Her next save, told his file lies at the name now and said to go on,
    // puts her page back at its name.
    EXPECT_EQ(ReadText(page), "his page");
    SaveOptions again;
    again.unchangedSince = StampOfFile(page);
    ASSERT_TRUE(WriteFileSafely(page, "her new page", &error, again)) << error;
    EXPECT_EQ(ReadText(page), "her new page");
  }
  if (held == 0) GTEST_SKIP() << "no rename could be held here";
}

}  // namespace save_takes_the_name_test
