// A save answers that it saved only when the page's name holds the file it
// wrote. Another member of a team folder who swaps the save's temporary for
// a link of his a moment before the rename that puts it in place has the
// rename move his link to the page's name: the save says it did not take
// the name, and the content it wrote is where he moved it. The moment is
// made certain: the saving thread's rename waits (a seccomp filter hands
// it to this test first) while the swap is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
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
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    const long fd = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                        ? ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program)
                        : -1;
    listener = static_cast<int>(fd);
    if (fd >= 0) saved = save();
    done = true;
  });
  while (listener == -2) std::this_thread::yield();
  const Descriptor notices(listener);
  std::optional<bool> answer;
  if (notices.IsOpen()) {
    while (!done) {
      pollfd waiting{notices.Get(), POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0 || (waiting.revents & POLLIN) == 0) continue;
      seccomp_notif notice{};
      if (::ioctl(notices.Get(), SECCOMP_IOCTL_NOTIF_RECV, &notice) != 0) continue;
      beforeRename();
      seccomp_notif_resp response{};
      response.id = notice.id;
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
      ::ioctl(notices.Get(), SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
  }
  saver.join();
  if (notices.IsOpen()) answer = saved;
  return answer;
}

TEST(SaveTakesTheName, ASaveWhoseTemporaryWasSwappedBeforeItsRenameSaysItDidNotTakeTheName) {
  struct Case {
    const char* name;
    bool named;    // the road of a file system that makes no file without a name
    bool swapped;  // the temporary swapped for a link as the rename begins
  };
  int held = 0;
  for (const Case& c : {Case{"its temporary left alone", false, false}, Case{"swapped, without a name", false, true},
                        Case{"swapped, named from the start", true, true}}) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    std::optional<testsupport::NamedTemporaries> named;
    if (c.named) named.emplace();
    const std::string page = dir / "page.z4g", taxes = dir / "taxes.txt", moved = dir / "moved";
    WriteText(page, "her old page");
    WriteText(taxes, "her taxes");
    std::string error;
    SaveRefusal refusal = SaveRefusal::kNone;
    SaveOptions options;
    options.refusal = &refusal;
    int swaps = 0;
    const std::optional<bool> saved = SaveWithRenamesHeld(
        [&] { return WriteFileSafely(page, "her new page", &error, options); },
        [&] {
          if (!c.swapped) return;
          for (const std::string& name : ListDirectory(dir.Path())) {
            if (!IsSaveTemporaryName(name)) continue;
            const std::string temporary = dir / name;
            if (::rename(temporary.c_str(), moved.c_str()) == 0 && ::symlink(taxes.c_str(), temporary.c_str()) == 0)
              ++swaps;
          }
        });
    if (!saved) {
      std::printf("[ skipped  ] %s: the system hands no system call to another thread\n", c.name);
      continue;
    }
    ++held;
    EXPECT_EQ(*saved, !c.swapped) << error;
    EXPECT_EQ(swaps, c.swapped ? 1 : 0);
    struct stat atName {};
    ASSERT_EQ(::lstat(page.c_str(), &atName), 0);
    EXPECT_EQ(S_ISLNK(atName.st_mode), c.swapped) << "what the rename moved there";
    EXPECT_EQ(ReadText(taxes), "her taxes");
    if (c.swapped) {
      EXPECT_EQ(refusal, SaveRefusal::kChangedOnDisk);
      EXPECT_NE(error.find("did not take the name"), std::string::npos) << error;
      EXPECT_EQ(ReadText(moved), "her new page") << "what she wrote, where he moved it";
    } else {
      EXPECT_EQ(ReadText(page), "her new page");
    }
  }
  if (held == 0) GTEST_SKIP() << "no rename could be held here";
}

}  // namespace save_takes_the_name_test
