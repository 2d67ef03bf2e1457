#pragma once
// What the element records share: the tables that turn stored element
// numbers back into elements, and the checks every reader makes. A stored
// number that does not fit its table, a truncated record or an extension
// longer than the file is a load failure (kEngReasonCorruptFile), never an
// out-of-range access or the fatal exit.
#include <cstdint>
#include <string>
#include <new>

#include "engine/core/EngArray.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/mesh/MItem.h"

namespace engine {

class MVertex;
class MLine;
class MFace;
class MShader;
class MGroup;
class QFile;

// The elements of a mesh record in record order: number n of a class is the
// n-th record of that class.
struct MeshElementTables {
  EngArray<MVertex*> vertices;
  EngArray<MLine*> lines;
  EngArray<MFace*> faces;
  EngArray<MShader*> shaders;
  EngArray<MGroup*> groups;
};

// The stored numbers of vertices, lines and faces read one at a time
// (ReadFrom and ResolveIndices without the loader's block), from the read
// until the numbers are resolved or the element goes. Kept beside the
// elements rather than in them: a mesh loads through the block, and a
// pointer in every element would cost each vertex, line and face 8 bytes.
template <class Index>
class OwnLoadIndices {
 public:
  // A fresh record for the element (one left by an earlier read is
  // cleared), or null when memory runs out.
  static Index* Start(const void* element) {
    if (Index* held = Find(element)) return &(*held = Index{});
    if (entries_ == nullptr) entries_ = new (std::nothrow) EngArray<Entry>();
    if (entries_ == nullptr) return nullptr;
    Entry* entry = entries_->AddCleared();
    if (entry == nullptr) {
      DeleteWhenEmpty();
      return nullptr;
    }
    entry->element = element;
    return &entry->index;
  }
  static Index* Find(const void* element) {
    if (entries_ == nullptr) return nullptr;
    for (int i = 0; i < entries_->count; ++i)
      if ((*entries_)[i].element == element) return &(*entries_)[i].index;
    return nullptr;
  }
  // Forgets the element's record; one thread-local test when none is held,
  // as every element's destructor asks.
  static void Drop(const void* element) {
    if (entries_ != nullptr) DropHeld(element);
  }

 private:
  struct Entry {
    const void* element;
    Index index;
  };
  static void DropHeld(const void* element) {
    EngArray<Entry>& held = *entries_;
    for (int i = 0; i < held.count; ++i) {
      if (held[i].element != element) continue;
      held[i] = held[held.count - 1];
      --held.count;
      break;
    }
    DeleteWhenEmpty();
  }
  static void DeleteWhenEmpty() {
    if (entries_->count != 0) return;
    delete entries_;
    entries_ = nullptr;
  }
  static inline thread_local EngArray<Entry>* entries_ = nullptr;
};

// ReadFrom and ResolveIndices of an element with a record of its own in
// OwnLoadIndices: made before the record is read (false when a failure is
// already recorded, or, recorded, when memory runs out), dropped once it is
// resolved. Resolving what was never read is a load failure.
template <class T>
bool ReadWithOwnIndex(T& element, QFile& file) {
  if (EngContext().failState == kEngFailFailed) return false;
  auto* stored = OwnLoadIndices<typename T::LoadIndex>::Start(&element);
  if (stored == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  return element.ReadFrom(file, *stored);
}
template <class T>
bool ResolveOwnIndex(T& element, const MeshElementTables& tables) {
  auto* stored = OwnLoadIndices<typename T::LoadIndex>::Find(&element);
  if (stored == nullptr) {
    EngRecordFailure(kEngReasonCorruptFile);
    return false;
  }
  if (!element.ResolveIndices(tables, *stored)) return false;
  OwnLoadIndices<typename T::LoadIndex>::Drop(&element);
  return true;
}

// Stored records carry a length-prefixed extension when the format version
// is below this.
constexpr int kRecordExtensionVersion = -4;
inline bool RecordHasExtension() { return EngContext().formatVersion < kRecordExtensionVersion; }

// Reads the extension length and skips that many bytes (nothing in older
// formats). A negative length or one beyond the file is a load failure.
// Written extensions are empty, so that case is decided here.
bool SkipRecordExtension(QFile& file, std::int32_t length, const char* what);
inline bool ReadRecordExtension(QFile& file, const char* what) {
  if (!RecordHasExtension()) return true;
  std::int32_t n = 0;
  file.ReadInt(n);
  return (n == 0 && !file.HasReadPastEnd()) || SkipRecordExtension(file, n, what);
}
// Writes an empty extension in the newer formats.
inline void WriteRecordExtension(QFile& file) {
  if (RecordHasExtension()) file.WriteInt(0);
}

// The number a record stores for a reference: the element's id, -1 for none.
inline std::int32_t RecordNumberOf(const MItem* element) { return element == nullptr ? -1 : element->id; }

// Element number n of a table of `count`: -1 is "none" when `noneAllowed`;
// anything else outside 0..count-1 is a load failure naming `what`.
bool RecordIndexOutOfRange(std::int32_t n, const char* what);
inline bool CheckRecordIndex(std::int32_t n, int count, bool noneAllowed, const char* what) {
  return (n < 0 ? noneAllowed : n < count) || RecordIndexOutOfRange(n, what);
}

// A count read from a record: a load failure naming `what` when it is
// negative or when `count` records of at least `minimumSize` bytes each
// cannot fit in what is left of the file.
bool CheckRecordCount(QFile& file, std::int64_t count, std::int64_t minimumSize, const char* what);

// ---- names -------------------------------------------------------------------
// Name fields (morph and target names): 256 bytes of code page 932 text in
// files, UTF-8 in memory. The memory field holds the longest text 255 stored
// bytes can give (a half-width kana byte is three bytes of UTF-8).
constexpr int kStoredNameSize = 256;
constexpr int kNameTextSize = 3 * (kStoredNameSize - 1) + 1;

// Reads a stored name into `text` (kNameTextSize bytes, zero-filled after
// the name). Bytes that are not code page 932 are a load failure.
bool ReadNameText(QFile& file, char* text, const char* what);
// The length of the longest run of whole characters of code page 932 text
// within `limit` bytes.
std::size_t Cp932CutLength(const std::string& text, std::size_t limit);
// Writes the name as code page 932, cut at a character boundary to 255
// bytes. Text that code page 932 cannot hold is refused where it is typed;
// should some reach here anyway, its bytes are stored as they are.
void WriteNameText(QFile& file, const char* text);

}  // namespace engine
