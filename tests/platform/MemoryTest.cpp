#include "platform/process/Memory.h"
#include "platform/process/PixelBlocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "support/ResidentPeak.h"

namespace {

// Pages of a fresh anonymous mapping that are resident.
struct FreshMapping {
  static constexpr std::size_t kPages = 64;
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* block = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ~FreshMapping() {
    if (block != MAP_FAILED) munmap(block, kPages * page);
  }
  std::size_t Bytes() const { return kPages * page; }
  std::size_t ResidentPages() const {
    std::vector<unsigned char> in(kPages);
    if (mincore(block, Bytes(), in.data()) != 0) return ~std::size_t{0};
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  }
};

// Whether this kernel maps pages ahead on request at all.
bool KernelPrefaults() {
#ifdef MADV_POPULATE_WRITE
  FreshMapping probe;
  return probe.block != MAP_FAILED && madvise(probe.block, probe.Bytes(), MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

struct PrefaultingRestored {
  ~PrefaultingRestored() { platform::SetPrefaulting(true); }
};

// Prefaulting maps every page of the block ahead when on (the default and
// after turning it back on) and none when a benchmark turned it off.
TEST(MemoryTest, PrefaultingSwitchDecidesWhetherFreshPagesAreMappedAhead) {
  if (!KernelPrefaults()) GTEST_SKIP() << "the kernel cannot map pages ahead";
  PrefaultingRestored restore;
  const struct {
    const char* name;
    bool turnOff, turnOnAgain;
    std::size_t resident;
  } cases[] = {
      {"default", false, false, FreshMapping::kPages},
      {"off", true, false, 0},
      {"off then on", true, true, FreshMapping::kPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.turnOff) platform::SetPrefaulting(false);
    if (c.turnOnAgain) platform::SetPrefaulting(true);
    FreshMapping fresh;
    ASSERT_NE(fresh.block, MAP_FAILED);
    ASSERT_EQ(fresh.ResidentPages(), 0u);
    platform::PrefaultWritable(fresh.block, fresh.Bytes());
    EXPECT_EQ(fresh.ResidentPages(), c.resident);
    platform::SetPrefaulting(true);
  }
}

std::size_t PageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// Pages of the block that are resident.
std::size_t ResidentPages(void* block, std::size_t bytes) {
  std::vector<unsigned char> in(bytes / PageBytes());
  if (mincore(block, bytes, in.data()) != 0) return ~std::size_t{0};
  std::size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Page faults taken to make and write `count` buffers of `bytes`, then
// free them all, as a page's open and close do.
long FaultsToFillAndFree(int count, std::size_t bytes) {
  std::vector<void*> blocks(static_cast<std::size_t>(count));
  const long before = MinorFaults();
  for (void*& block : blocks) {
    block = std::malloc(bytes);
    if (block != nullptr) std::memset(block, 1, bytes);
  }
  const long faults = MinorFaults() - before;
  for (void* block : blocks) std::free(block);
  return faults;
}

// Big buffers freed go back to the heap and stay: made again they are
// written without the kernel mapping a page (as it would for each 4 KiB
// once they were given back). Without the call, the second round faults
// about once a page.
TEST(MemoryTest, FreedBigBuffersKeptByTheHeapAreWrittenAgainWithoutPageFaults) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizers' heap and faults are not the program's";
  constexpr int kBuffers = 8;
  constexpr std::size_t kBytes = std::size_t{4} << 20;
  const long pages = static_cast<long>(kBuffers * kBytes / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  FaultsToFillAndFree(kBuffers, kBytes);
  const long again = FaultsToFillAndFree(kBuffers, kBytes);
  EXPECT_LT(again, pages / 10) << "of " << pages << " pages";
  // Handing everything back still works: the next round faults again.
  platform::ReturnFreeMemory();
  EXPECT_GT(FaultsToFillAndFree(kBuffers, kBytes), pages / 2);
}

// More than the bound freed at once: the heap still keeps the bound (and
// not nothing, as a trim down to the default top pad did), so a second
// round faults only for what lies beyond it.
TEST(MemoryTest, TheHeapKeepsItsBoundWhenMoreThanItIsFreedAtOnce) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizers' heap and faults are not the program's";
  constexpr int kBuffers = 8;
  constexpr std::size_t kBytes = std::size_t{12} << 20;  // 96 MiB in all
  const long pages = static_cast<long>(kBuffers * kBytes / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  platform::ReturnFreeMemory();
  FaultsToFillAndFree(kBuffers, kBytes);
  const long again = FaultsToFillAndFree(kBuffers, kBytes);
  // About a third of the pages lie beyond the 64 MiB kept.
  EXPECT_LT(again, pages / 2) << "of " << pages << " pages";
  EXPECT_GT(again, pages / 8) << "of " << pages << " pages: the bound holds";
  platform::ReturnFreeMemory();
}

// The main heap's free top, readied from another thread, is written by
// the main thread's next allocation without a fault a page; unreadied, the
// pages past what the heap wrote before fault one by one.
TEST(MemoryTest, TheMainHeapsTopReadiedFromAnotherThreadIsWrittenWithoutFaults) {
  constexpr std::size_t kWritten = std::size_t{8} << 20, kAsked = std::size_t{24} << 20;
  const long freshPages = static_cast<long>((kAsked - kWritten) / PageBytes());
  for (const bool readied : {false, true}) {
    SCOPED_TRACE(readied ? "readied" : "not readied");
    // A heap whose top, padded, holds kWritten written bytes and then pages
    // never touched.
    platform::KeepFreedHeapMemory(std::size_t{64} << 20);
    platform::ReturnFreeMemory();
    FaultsToFillAndFree(1, kWritten);
    if (readied) {
      std::size_t got = 0;
      std::thread other([&got] { got = platform::ReadyMainHeapTop(std::size_t{64} << 20); });
      other.join();
      if (got < kAsked) GTEST_SKIP() << "this heap's top cannot be readied (" << got << " bytes)";
    }
    const long faults = FaultsToFillAndFree(1, kAsked);
    if (readied)
      EXPECT_LT(faults, freshPages / 10) << "of " << freshPages << " pages never written";
    else
      EXPECT_GT(faults, freshPages / 2) << "of " << freshPages << " pages never written";
  }
  platform::ReturnFreeMemory();
}

struct LargeBlocksKeptNone {
  ~LargeBlocksKeptNone() { platform::KeepFreedLargeBlocks(0); }
};

// Freed large blocks wait, within the bound, for an allocation of their
// size (the newest first); what does not fit, a block freed as not to be
// kept, and what a lower bound leaves out go back to the system.
TEST(MemoryTest, FreedLargeBlocksAreKeptWithinTheBoundForTheNextOfTheirSize) {
  LargeBlocksKeptNone restore;
  constexpr std::size_t kSize = 4 * platform::kLargeBlockAlignment;
  const struct {
    const char* name;
    std::size_t bound;
    int freed;      // blocks of kSize freed in turn
    bool mayKeep;   // as FreeLargeBlock is told
    int keptAfter;  // blocks kept
  } cases[] = {
      {"a bound of none", 0, 2, true, 0},
      {"within the bound", 2 * kSize, 2, true, 2},
      {"beyond the bound", 2 * kSize + kSize / 2, 3, true, 2},
      {"freed as not to be kept", 4 * kSize, 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::KeepFreedLargeBlocks(c.bound);
    EXPECT_EQ(platform::FreedLargeBlocksBound(), c.bound);
    std::vector<void*> blocks;
    for (int i = 0; i < c.freed; ++i) {
      void* block = platform::AllocateLargeBlock(kSize);
      ASSERT_NE(block, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % kSize, 0u);
      std::memset(block, 0x5A, kSize);
      blocks.push_back(block);
    }
    for (void* block : blocks) platform::FreeLargeBlock(block, kSize, c.mayKeep);
    EXPECT_EQ(platform::KeptLargeBlockBytes(), static_cast<std::size_t>(c.keptAfter) * kSize);
    if (c.keptAfter > 0) {
      // Another size takes none of them; their own size the newest kept.
      void* other = platform::AllocateLargeBlock(2 * kSize);
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(platform::KeptLargeBlockBytes(), static_cast<std::size_t>(c.keptAfter) * kSize);
      platform::FreeLargeBlock(other, 2 * kSize, false);
      void* again = platform::AllocateLargeBlock(kSize);
      EXPECT_EQ(again, blocks[static_cast<std::size_t>(c.keptAfter) - 1]);
      // Whatever its pages read as, it is whole and writable.
      std::memset(again, 0x33, kSize);
      EXPECT_EQ(static_cast<unsigned char*>(again)[kSize - 1], 0x33);
      platform::FreeLargeBlock(again, kSize);
    }
    // A lower bound gives back what no longer fits.
    platform::KeepFreedLargeBlocks(kSize);
    EXPECT_LE(platform::KeptLargeBlockBytes(), kSize);
    platform::KeepFreedLargeBlocks(0);
    EXPECT_EQ(platform::KeptLargeBlockBytes(), 0u);
  }
}

// Blocks readied ahead are fresh ones kept within both the amount asked and
// the bound, beside what was kept already; the blocks asked for next are
// those, every page mapped already (a fresh block has none).
TEST(MemoryTest, ReadiedLargeBlocksAreKeptWithinTheAmountAndTheBoundAndTakenWithoutFaults) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizers' heap and faults are not the program's";
  LargeBlocksKeptNone restore;
  constexpr std::size_t kSize = 4 * platform::kLargeBlockAlignment;
  const struct {
    const char* name;
    std::size_t bound;
    int keptBefore;  // blocks freed and kept before the readying
    std::size_t asked;
    int keptAfter;
  } cases[] = {
      {"a bound of none", 0, 0, 4 * kSize, 0},
      {"within the bound", 8 * kSize, 0, 3 * kSize, 3},
      {"an amount that is no whole number of blocks", 8 * kSize, 0, 2 * kSize + kSize / 2, 2},
      {"stopped by the bound", 2 * kSize, 0, 4 * kSize, 2},
      {"counting the blocks kept already", 8 * kSize, 2, 3 * kSize, 3},
      {"nothing when as much is kept already", 8 * kSize, 3, 3 * kSize, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::KeepFreedLargeBlocks(c.bound);
    std::vector<void*> before;
    for (int i = 0; i < c.keptBefore; ++i) {
      before.push_back(platform::AllocateLargeBlock(kSize));
      ASSERT_NE(before.back(), nullptr);
      std::memset(before.back(), 0x11, kSize);
    }
    for (void* block : before) platform::FreeLargeBlock(block, kSize);
    const std::size_t readied = platform::ReadyLargeBlocks(kSize, c.asked);
    EXPECT_EQ(platform::KeptLargeBlockBytes(), static_cast<std::size_t>(c.keptAfter) * kSize);
    EXPECT_EQ(readied, static_cast<std::size_t>(std::max(c.keptAfter - c.keptBefore, 0)) * kSize);
    std::vector<void*> taken;
    for (std::size_t bytes = platform::KeptLargeBlockBytes(); bytes > 0; bytes -= kSize) {
      void* block = platform::AllocateLargeBlock(kSize);
      ASSERT_NE(block, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % kSize, 0u);
      if (KernelPrefaults()) {
        EXPECT_EQ(ResidentPages(block, kSize), kSize / PageBytes());
      }
      std::memset(block, 0x5A, kSize);
      taken.push_back(block);
    }
    // Past them, a fresh block (its taker writing it as it goes).
    void* fresh = platform::AllocateLargeBlock(kSize, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ResidentPages(fresh, kSize), 0u);
    platform::FreeLargeBlock(fresh, kSize, false);
    for (void* block : taken) platform::FreeLargeBlock(block, kSize, false);
    platform::KeepFreedLargeBlocks(0);
  }
}

// ---- the blocks kept for large pictures ------------------------------------

using testsupport::kPixelBlocksKept;

constexpr std::size_t kGranule = platform::kPixelGranule;

// A share of the bound for the test, given back at its end with whatever
// is kept.
struct PixelBlocksFor {
  platform::PixelBlockShare share;
  explicit PixelBlocksFor(std::size_t bytes) { share.Set(bytes); }
};

char* Take(std::size_t granules, char fill) {
  auto* block = static_cast<char*>(platform::TakePixelBlock(granules * kGranule));
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kGranule, 0u);
  if (block != nullptr) std::memset(block, fill, granules * kGranule);
  return block;
}

// Blocks given back are kept within the bound the shares make and serve
// the next blocks from the smallest run that holds them, what they wrote
// still there (no page given back and taken again); neighbours given back
// join into one run; a run too small for anything asked is left alone; a
// block as large as all the runs together gathers them, their pages
// moved, not faulted in again; what the bound leaves out, and a share
// lowered or gone, goes back to the system.
TEST(PixelBlocksTest, BlocksGivenBackServeTheNextWithinTheSharesBound) {
  if (!kPixelBlocksKept) GTEST_SKIP() << "the sanitizers' builds keep no blocks";
  ASSERT_EQ(platform::PixelBlocksKept().bound, 0u);
  {
    PixelBlocksFor share(8 * kGranule);
    EXPECT_EQ(platform::PixelBlocksKept().bound, 8 * kGranule);
    // One block given back and taken again in pieces, in its order: two
    // runs of it given back, the larger first in the memory.
    char* whole = Take(6, 'w');
    platform::GivePixelBlock(whole, 6 * kGranule);
    char* a = Take(3, 'a');
    char* b = Take(2, 'b');
    char* c = Take(1, 'c');
    ASSERT_EQ(a, whole);
    ASSERT_EQ(b, whole + 3 * kGranule);
    ASSERT_EQ(c, whole + 5 * kGranule);
    platform::GivePixelBlock(a, 3 * kGranule);
    platform::GivePixelBlock(c, 1 * kGranule);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 4 * kGranule);
    // The smallest run that holds it: c's, then the first of a's.
    EXPECT_EQ(Take(1, 'd'), c);
    char* e = Take(1, 'e');
    EXPECT_EQ(e, a);
    EXPECT_EQ(a[kGranule], 'a') << "what the rest of a held stays";
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 2 * kGranule);
    // Given back beside it, e joins the rest of a again.
    platform::GivePixelBlock(e, kGranule);
    EXPECT_EQ(Take(3, 'f'), a);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 0u);
    platform::GivePixelBlock(a, 3 * kGranule);
    platform::GivePixelBlock(b, 2 * kGranule);
    platform::GivePixelBlock(c, kGranule);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 6 * kGranule);
    // Larger than any run, no larger than all: gathered, every page of it
    // mapped already; the runs are gone.
    char* all = static_cast<char*>(platform::TakePixelBlock(6 * kGranule));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(ResidentPages(all, 6 * kGranule), 6 * kGranule / PageBytes());
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 0u);
    std::vector<int> seen(256, 0);
    for (std::size_t g = 0; g < 6; ++g) ++seen[static_cast<unsigned char>(all[g * kGranule])];
    EXPECT_EQ(seen['f'], 3);
    EXPECT_EQ(seen['b'], 2);
    EXPECT_EQ(seen['d'], 1);
    // Larger than all of them: those moved into it, the rest fresh.
    char* one = Take(1, 'o');
    char* two = Take(1, 't');
    char* between = Take(1, 'x');
    platform::GivePixelBlock(one, kGranule);
    platform::GivePixelBlock(two, kGranule);
    char* larger = static_cast<char*>(platform::TakePixelBlock(5 * kGranule));
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 0u);
    EXPECT_EQ(ResidentPages(larger, 5 * kGranule), 2 * kGranule / PageBytes());
    platform::GivePixelBlock(larger, 5 * kGranule);
    platform::GivePixelBlock(between, kGranule);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 6 * kGranule);
    char* again = static_cast<char*>(platform::TakePixelBlock(6 * kGranule));
    ASSERT_NE(again, nullptr);
    std::memset(again, 'a', 6 * kGranule);
    platform::GivePixelBlock(all, 6 * kGranule);
    all = again;
    // Past the bound: given back to the system.
    char* more = Take(4, 'm');
    platform::GivePixelBlock(all, 6 * kGranule);
    platform::GivePixelBlock(more, 4 * kGranule);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 8 * kGranule);
    // A second share raises the bound; lowered, it gives back.
    {
      PixelBlocksFor second(4 * kGranule);
      EXPECT_EQ(platform::PixelBlocksKept().bound, 12 * kGranule);
      second.share.Set(kGranule);
      EXPECT_EQ(platform::PixelBlocksKept().bound, 9 * kGranule);
    }
    EXPECT_EQ(platform::PixelBlocksKept().bound, 8 * kGranule);
    share.share.Set(2 * kGranule);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 2 * kGranule);
    // Given back with the heap's free memory.
    platform::ReturnFreeMemory();
    EXPECT_EQ(platform::PixelBlocksKept().bytes, 0u);
  }
  EXPECT_EQ(platform::PixelBlocksKept().bound, 0u);
  EXPECT_EQ(platform::PixelBlocksKept().bytes, 0u);
}

// Threads taking and giving back blocks of many sizes at once: each block
// is its own (what its taker wrote stays until it gives it back), and the
// kept bytes stay within the bound.
TEST(PixelBlocksTest, ThreadsTakeBlocksOfTheirOwn) {
  PixelBlocksFor share(24 * kGranule);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 200; ++round) {
        const std::size_t granules = 1 + static_cast<std::size_t>((t * 7 + round * 3) % 5);
        auto* block = static_cast<char*>(platform::TakePixelBlock(granules * kGranule - 1000));
        if (block == nullptr) continue;
        const char mark = static_cast<char>('A' + t);
        for (std::size_t g = 0; g < granules; ++g) block[g * kGranule + 17] = mark;
        std::this_thread::yield();
        for (std::size_t g = 0; g < granules; ++g) wrong[static_cast<std::size_t>(t)] += block[g * kGranule + 17] != mark;
        platform::GivePixelBlock(block, granules * kGranule - 1000);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_LE(platform::PixelBlocksKept().bytes, 24 * kGranule);
}

}  // namespace
