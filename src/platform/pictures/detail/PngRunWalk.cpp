#include "platform/pictures/detail/PngRunWalk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/pictures/detail/DeflateWalk.h"
#include "platform/pictures/detail/KeyedDigest.h"
#include "platform/process/Parallel.h"

namespace platform::detail {
namespace {

// The run is walked, digested and handed over a window at a time: small
// windows, so that the codec follows the walk closely on a small run too.
constexpr std::int64_t kWindow = kPngRunWindow;
// The runs walked on a kept thread: those of this many bytes or more.
constexpr std::int64_t kWalkedBeside = std::int64_t{256} << 10;
// How long the reading thread waits for a kept thread to begin the walk:
// about half what walking the run itself would take it (a few nanoseconds
// a byte), at most 2 ms.
std::chrono::microseconds Beginning(const PngRun& run) {
  return std::chrono::microseconds(std::clamp<std::int64_t>((run.end - run.from) / 256, 20, 2000));
}


}  // namespace

// What the walk and the reading thread share.
struct WalkedPngRun::Walk {
  Walk(const EncodedReader& r, const PngRun& p) : read(r), run(p) {}

  const EncodedReader& read;
  const PngRun run;
  std::mutex mutex;
  std::condition_variable moved;
  bool started = false;  // a thread began the walk
  bool ended = false;    // it passed all it will
  std::int64_t passed = 0;
  std::vector<std::uint64_t> digests;  // of each window, as the walk read it
  std::string refused;                 // why it stopped short
  std::atomic<bool> stop{false};       // the reader is gone

  void Begin() {
    const std::lock_guard<std::mutex> lock(mutex);
    started = true;
    moved.notify_all();
  }
  // Window k read and digested: the walk has walked every byte before the
  // ones it holds ahead (its buffer, of a window's bytes at most, filled
  // from windows k - 1 and k, and a few bits): the windows before k - 1
  // are passed.
  void Read(std::uint64_t digest) {
    const std::lock_guard<std::mutex> lock(mutex);
    digests.push_back(digest);
    passed = std::max<std::int64_t>(static_cast<std::int64_t>(digests.size()) - 3, 0);
    moved.notify_all();
  }
  void End(const char* why) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (why == nullptr) {
      passed = static_cast<std::int64_t>(digests.size());
    } else {
      refused = why;
    }
    ended = true;
    moved.notify_all();
  }

  void Run();
  void Go();
};

namespace {

// The run's data bytes in order, from windows read and digested once each
// (the chunks' framing passed over).
class RunData {
 public:
  explicit RunData(WalkedPngRun::Walk& walk) : walk_(walk), window_(kWindow) {}

  std::size_t Next(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n && Load()) {
      const std::uint8_t* at = window_.data() + used_;
      if (data_ > 0) {
        const auto take = static_cast<std::size_t>(
            std::min<std::int64_t>({data_, static_cast<std::int64_t>(held_ - used_), static_cast<std::int64_t>(n - done)}));
        std::memcpy(out + done, at, take);
        done += take;
        used_ += take;
        data_ -= static_cast<std::int64_t>(take);
        continue;
      }
      // A chunk's check sum, then the next one's length and name.
      frame_[framed_++] = *at;
      ++used_;
      if (framed_ < (started_ ? 12 : 8)) continue;
      const std::uint8_t* head = frame_ + (started_ ? 4 : 0);
      if (std::memcmp(head + 4, "IDAT", 4) != 0) {
        changed_ = true;
        break;
      }
      data_ = std::int64_t{head[0]} << 24 | std::int64_t{head[1]} << 16 | std::int64_t{head[2]} << 8 | head[3];
      framed_ = 0;
      started_ = true;
    }
    return done;
  }
  // The rest of the run read and digested; false where the file changed.
  bool Finish() {
    while (Load()) used_ = held_;
    return !changed_;
  }
  bool Changed() const { return changed_; }

 private:
  bool Load() {
    if (used_ < held_) return true;
    if (changed_ || walk_.stop.load()) return false;
    const std::int64_t at = walk_.run.from + windows_ * kWindow;
    const std::int64_t n = std::min(kWindow, walk_.run.end - at);
    if (n <= 0) return false;
    if (static_cast<std::int64_t>(walk_.read(at, window_.data(), static_cast<std::size_t>(n))) != n) {
      changed_ = true;
      return false;
    }
    ++windows_;
    walk_.Read(KeyedDigest(window_.data(), static_cast<std::size_t>(n)));
    held_ = static_cast<std::size_t>(n);
    used_ = 0;
    return true;
  }

  WalkedPngRun::Walk& walk_;
  std::vector<std::uint8_t> window_;
  std::int64_t windows_ = 0;
  std::size_t held_ = 0, used_ = 0;
  std::uint8_t frame_[12] = {};
  int framed_ = 0;
  bool started_ = false, changed_ = false;
  std::int64_t data_ = 0;  // data bytes left in the chunk entered
};

}  // namespace

void WalkedPngRun::Walk::Run() {
  Begin();
  // However it ends, it says so: the reader may be waiting for it.
  try {
    Go();
  } catch (...) {
    End("its data could not be walked");
  }
}

void WalkedPngRun::Walk::Go() {
  RunData data(*this);
  const DeflateSource source = [&data](std::uint8_t* out, std::size_t n) { return data.Next(out, n); };
  // Its symbols and blocks are bounded by its rows: a symbol makes a byte at
  // least (but a block's end), and writers make a block or two a row at most.
  const std::int64_t most = run.rowBytes + kSurplusMargin;
  const DeflateWalkEnd end = WalkDeflate(source, most, most + 8 * run.rows + 64, 4 * run.rows + 64);
  if (end.kind == DeflateWalkEnd::Kind::kPast) return End("its data inflates past its rows");
  if (end.kind == DeflateWalkEnd::Kind::kBroken || !data.Finish())
    return End(data.Changed() ? "it changed while it was read" : "its data does not inflate to its rows");
  End(nullptr);
}

WalkedPngRun::WalkedPngRun(const EncodedReader& read, const PngRun& run)
    : read_(read), run_(run), walk_(std::make_shared<Walk>(read, run)) {
  // Beside the reading thread where the program has more than one and the
  // walk is long enough to pay for handing it over (a short one is walked
  // by the reader at once: a fraction of a millisecond).
  const std::shared_ptr<Walk> walk = walk_;
  beside_ = WorkerThreads() > 1 && run.end - run.from >= kWalkedBeside;
  helpers_ = std::make_unique<Helpers>(beside_ ? 1 : 0, [walk] { walk->Run(); });
  helpers_->Wake();
}

WalkedPngRun::~WalkedPngRun() {
  walk_->stop.store(true);
  helpers_.reset();
}

bool WalkedPngRun::Passed(std::int64_t window) {
  std::unique_lock<std::mutex> lock(walk_->mutex);
  while (walk_->passed <= window && !walk_->ended) {
    if (walk_->started) {
      walk_->moved.wait(lock);
      continue;
    }
    // A kept thread that is free begins the walk in a moment (and may end
    // it meanwhile: looked at again); where none began it by then, it is
    // taken back and walked here.
    if (beside_ && walk_->moved.wait_for(lock, Beginning(run_), [this] { return walk_->started; })) continue;
    lock.unlock();
    try {
      helpers_->Finish();
      if (!walk_->started) walk_->Run();
    } catch (...) {
      walk_->End("its data could not be walked");
    }
    lock.lock();
  }
  if (walk_->passed > window) return true;
  damage_ = walk_->refused.empty() ? "its data does not inflate to its rows" : walk_->refused;
  return false;
}

std::int64_t WalkedPngRun::Read(std::int64_t into, char* out, std::int64_t n) {
  std::int64_t done = 0;
  while (done < n && damage_.empty()) {
    const std::int64_t window = (into + done) / kWindow;
    if (window != held_) {
      const std::int64_t at = run_.from + window * kWindow;
      const std::int64_t length = std::min(kWindow, run_.end - at);
      if (length <= 0 || !Passed(window)) break;
      window_.resize(static_cast<std::size_t>(kWindow));
      std::uint64_t digest = 0;
      {
        const std::lock_guard<std::mutex> lock(walk_->mutex);
        digest = walk_->digests[static_cast<std::size_t>(window)];
      }
      if (static_cast<std::int64_t>(read_(at, window_.data(), static_cast<std::size_t>(length))) != length ||
          KeyedDigest(window_.data(), static_cast<std::size_t>(length)) != digest) {
        damage_ = "it changed while it was read";
        break;
      }
      held_ = window;
      heldBytes_ = length;
    }
    const std::int64_t from = into + done - window * kWindow;
    const std::int64_t piece = std::min(n - done, heldBytes_ - from);
    std::memcpy(out + done, window_.data() + from, static_cast<std::size_t>(piece));
    done += piece;
  }
  return done;
}

}  // namespace platform::detail
