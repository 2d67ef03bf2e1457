// A stand-in for a large library whose loading takes a while: its
// constructors run for a second and a half. It makes the file that the
// environment's PENNET_TEST_LOADING_BEGAN names once its loading began, and
// notices when the process's exit tears it down while it is still loading:
// then it says so and ends the process with code 3.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

std::atomic<bool> tornDown{false};

struct TearDownMark {
  ~TearDownMark() { tornDown.store(true); }
};

struct SlowLoading {
  SlowLoading() {
    // Destroyed by the exit handlers, as a library's statics are.
    static TearDownMark mark;
    if (const char* began = std::getenv("PENNET_TEST_LOADING_BEGAN")) std::ofstream(began) << "loading\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (tornDown.load()) {
      std::fputs("torn down while loading\n", stderr);
      std::fflush(stderr);
      std::_Exit(3);
    }
  }
};

const SlowLoading slowLoading;

}  // namespace
