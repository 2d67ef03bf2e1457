/*
 * Maps type tags to creator functions, reads one object record by its tag, and lets the new object
 * read the rest of its own record. A function-local static registry holds the creators, with the
 * three core ones set on first use, plus the installed pool compactor. ReadObject counts nesting
 * depth per thread, so recursive child reads stay bounded. While any PoolCompactionDeferred scope
 * lives, a compaction request only sets a flag, and the last scope to end runs one compaction.
 */
#include "engine/core/ObjectFactory.h"

#include <array>
#include <new>
#include <string>

#include "engine/core/EngRuntime.h"
#include "engine/core/MGridObj.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"

namespace engine {
namespace {

// Tags 0 to 15 index the array; a slot no one fills stays null, so FindObjectCreator answers null
// for it.
constexpr int kHighestTag = 15;

MObject* NewEmptyObject() { return new (std::nothrow) MObject(); }
MObject* NewGroup() { return new (std::nothrow) MGroupObj(); }
MObject* NewGrid() { return new (std::nothrow) MGridObj(); }

struct Registry {
  std::array<ObjectCreator, kHighestTag + 1> creators{};
  PoolCompactor compactor = nullptr;
  // Live PoolCompactionDeferred scopes, and whether a compaction was asked
  // for meanwhile (the engine's thread alone touches them).
  int deferring = 0;
  bool compactionAsked = false;
  Registry() {
    creators[kObjectEmpty] = NewEmptyObject;
    creators[kObjectGroup] = NewGroup;
    creators[kObjectGrid] = NewGrid;
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterObjectCreator(int typeTag, ObjectCreator creator) {
  // The scene's tag and out-of-range tags are fatal, so ReadObject never finds a creator for the
  // scene.
  ENG_FATAL_IF(typeTag < 0 || typeTag > kHighestTag || typeTag == kObjectScene);
  TheRegistry().creators[typeTag] = creator;
}

ObjectCreator FindObjectCreator(int typeTag) {
  if (typeTag < 0 || typeTag > kHighestTag) return nullptr;
  return TheRegistry().creators[typeTag];
}

MObject* ReadObject(QFile& file) {
  // Each level of groups is read (and later written, drawn, counted and
  // freed) one call deeper: a tree deeper than any scene a person makes is
  // damage, refused before it can run the stack out.
  thread_local int depth = 0;
  if (depth >= kDeepestObjectNesting) {
    EngRecordLoadFailure("object record: groups nested deeper than " + std::to_string(kDeepestObjectNesting));
    return nullptr;
  }
  // The guard's destructor lowers the depth on every return path below, including failures.
  struct Level {
    Level() { ++depth; }
    ~Level() { --depth; }
  } level;
  std::int32_t tag = 0;
  file.ReadInt(tag);
  if (!EngCheckNotTruncated(file, "object record")) return nullptr;
  const ObjectCreator create = FindObjectCreator(tag);
  if (create == nullptr) {
    EngRecordLoadFailure("object record: unknown object type " + std::to_string(tag));
    return nullptr;
  }
  MObject* object = create();
  if (object == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  // A failure recorded during construction discards the object before it reads anything.
  if (EngContext().failState == kEngFailFailed) {
    delete object;
    return nullptr;
  }
  object->ReadFrom(file);
  // Any state other than none, including one that ReadFrom set, deletes the half-read object.
  if (EngContext().failState == kEngFailNone) return object;
  delete object;
  return nullptr;
}

void SetElementPoolCompactor(PoolCompactor compactor) { TheRegistry().compactor = compactor; }

void CompactElementPoolsIfInstalled() {
  Registry& registry = TheRegistry();
  if (registry.deferring > 0) {
    registry.compactionAsked = true;
    return;
  }
  if (PoolCompactor compact = registry.compactor) compact();
}

PoolCompactionDeferred::PoolCompactionDeferred() { ++TheRegistry().deferring; }

PoolCompactionDeferred::~PoolCompactionDeferred() {
  Registry& registry = TheRegistry();
  // With two nested scopes and one request, the inner end leaves 1 and returns; the outer end
  // reaches 0, clears the flag and then compacts.
  if (--registry.deferring > 0 || !registry.compactionAsked) return;
  registry.compactionAsked = false;
  CompactElementPoolsIfInstalled();
}

}  // namespace engine
