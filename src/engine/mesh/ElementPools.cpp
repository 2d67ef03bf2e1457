// The process-wide pools and the class allocators that use them.
#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/core/EngRuntime.h"
#include "engine/mesh/ElementPool.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "platform/process/Memory.h"

namespace engine {
namespace {

// Pooled classes refuse any other size: a derived class would overrun its
// slot.
void* AllocateSized(ElementPool& pool, std::size_t size, std::size_t classSize) {
  ENG_FATAL_IF(size != classSize);
  return pool.Allocate();
}

// One pool per class, constant-initialised and never destroyed.
template <class T, std::size_t kSlotBytes = sizeof(T)>
ElementPool& PoolOf() {
  // A slot holds the object alone, aligned as pointers are.
  static_assert(alignof(T) <= alignof(void*) && kSlotBytes >= sizeof(T));
  static constinit ElementPool pool(kSlotBytes);
  return pool;
}

// A line in whole half cache lines: as blocks start on a cache line, each
// slot starts on one or half-way through one. The walks round a vertex read
// a line's 80 bytes from 32 on (its id and state, ends, links, faces, flags
// and workA), two cache lines from either start rather than two or three,
// and a line costs 160 bytes rather than the 192 of whole cache lines.
constexpr std::size_t kLineSlotBytes = (sizeof(MLine) + 31) / 32 * 32;
static_assert(kLineSlotBytes * ElementPool::kSlotsPerBlock % 64 == 0, "blocks stay cache-line aligned");

// The pools run on the engine's thread, as the meshes do.
std::size_t keepBudget = std::size_t{64} << 20;

// Compacts one pool, keeping what the budget leaves after the others'
// kept blocks.
void CompactWithinBudget(ElementPool& pool) {
  const std::size_t others = EngKeptPoolBytes() - pool.KeptBytes();
  pool.Compact(keepBudget > others ? keepBudget - others : 0);
}

}  // namespace

ElementPool& VertexPool() { return PoolOf<MVertex>(); }
ElementPool& LinePool() { return PoolOf<MLine, kLineSlotBytes>(); }
ElementPool& FacePool() { return PoolOf<MFace>(); }
ElementPool& FaceUVPool() { return PoolOf<MFaceUV>(); }
ElementPool& FaceNormalsPool() { return PoolOf<MFaceNormals>(); }

void VertexCompactPool() { CompactWithinBudget(VertexPool()); }
void LineCompactPool() { CompactWithinBudget(LinePool()); }
void FaceCompactPools() {
  CompactWithinBudget(FacePool());
  CompactWithinBudget(FaceNormalsPool());
  CompactWithinBudget(FaceUVPool());
}
void EngCompactElementPools() {
  VertexCompactPool();
  LineCompactPool();
  FaceCompactPools();
}

void EngKeepFreedPoolBlocks(std::size_t bytes) {
  keepBudget = bytes;
  EngCompactElementPools();
}

std::size_t EngKeptPoolBytes() {
  return VertexPool().KeptBytes() + LinePool().KeptBytes() + FacePool().KeptBytes() + FaceUVPool().KeptBytes() +
         FaceNormalsPool().KeptBytes();
}

std::size_t EngReadyPoolChunks(std::size_t bytes) {
  // The pools' chunks are of a few sizes at most (most often one): each
  // size gets an equal share.
  const std::size_t sizes[] = {VertexPool().ChunkBytes(), LinePool().ChunkBytes(), FacePool().ChunkBytes(),
                               FaceUVPool().ChunkBytes(), FaceNormalsPool().ChunkBytes()};
  std::vector<std::size_t> distinct(std::begin(sizes), std::end(sizes));
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::size_t readied = 0;
  for (const std::size_t chunk : distinct)
    readied += platform::ReadyLargeBlocks(chunk, platform::KeptLargeBlockBytes() + bytes / distinct.size());
  return readied;
}

void* MVertex::operator new(std::size_t size) noexcept { return AllocateSized(VertexPool(), size, sizeof(MVertex)); }
void* MVertex::operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
void MVertex::operator delete(void* object) noexcept { VertexPool().Release(object); }

void* MLine::operator new(std::size_t size) noexcept { return AllocateSized(LinePool(), size, sizeof(MLine)); }
void* MLine::operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
void MLine::operator delete(void* object) noexcept { LinePool().Release(object); }

void* MFace::operator new(std::size_t size) noexcept { return AllocateSized(FacePool(), size, sizeof(MFace)); }
void* MFace::operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
void MFace::operator delete(void* object) noexcept { FacePool().Release(object); }

MFaceUV* MFace::NewUVBlock() { return static_cast<MFaceUV*>(FaceUVPool().Allocate()); }
void MFace::DeleteUVBlock(MFaceUV* block) { FaceUVPool().Release(block); }
MFaceNormals* MFace::NewNormalsBlock() { return static_cast<MFaceNormals*>(FaceNormalsPool().Allocate()); }
void MFace::DeleteNormalsBlock(MFaceNormals* block) { FaceNormalsPool().Release(block); }

}  // namespace engine
