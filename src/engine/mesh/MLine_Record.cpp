// Lines: the consistency check and the record.
#include <initializer_list>

#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MGroup.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"

namespace engine {
namespace {

// Whether the wing at end v points back: its slot for v must hold the line.
const char* WingFault(const MLine* line, const MVertex* v, const MLine* wing, bool wingIsNext) {
  // A missing wing is a fault in every mode.
  if (wing == nullptr) return "a wing of the line is missing";
  // A wing that is the line itself means the line is alone at that end, and that passes.
  if (wing == line) return nullptr;
  if (MItemIsDestroyed(wing)) return "a wing of the line is destroyed";
  if (!wing->HasEnd(v)) return "a wing of the line does not share its end";
  // For a next wing, its previous line around v must be this line, and for a previous wing its
  // next line must be.
  const MLine* back = wingIsNext ? wing->GetPrevAround(v) : wing->GetNextAround(v);
  return back == line ? nullptr : "a wing of the line does not point back at it";
}

}  // namespace

const char* MLine::DescribeLinkFault(int mode, bool seekParallel) const {
  if (MItemIsDestroyed(this)) return "the line is destroyed";
  // In mode 0, a line drawn on a face (one with a face-list entry) passes without further checks.
  if (mode == 0 && fltabEntry != nullptr) return nullptr;
  if (end0 == nullptr || end1 == nullptr) return "the line lacks an end";
  if (end0 == end1) return "the line joins a vertex to itself";
  if (MItemIsDestroyed(end0) || MItemIsDestroyed(end1)) return "an end of the line is destroyed";
  // The initializer list runs all four wing checks first, then reports the first fault in the
  // order next0, prev0, next1, prev1.
  for (const char* fault : {WingFault(this, end0, nextAround0, true), WingFault(this, end0, prevAround0, false),
                            WingFault(this, end1, nextAround1, true), WingFault(this, end1, prevAround1, false)})
    if (fault != nullptr) return fault;
  if (forwardFace != nullptr && forwardFace == backwardFace) return "the line has one face on both sides";
  if (mode > 0 && seekParallel) {
    // Count the other lines between the same two vertices, bounded by the
    // end's count in case the cycle is damaged elsewhere.
    const MLine* line = end0->firstLine;
    // The walk takes at most lineCount + 1 steps. It stops at a line that does not hold end0,
    // which means the cycle is broken, or on coming back to firstLine.
    for (int steps = 0; line != nullptr && steps <= end0->lineCount; ++steps) {
      if (!line->HasEnd(end0)) break;
      if (line != this && line->OtherEnd(end0) == end1) return "a parallel line joins the same two vertices";
      line = line->GetNextAround(end0);
      if (line == end0->firstLine) break;
    }
  }
  return DescribeListFault();
}

const char* MLine::DescribeListFault() const {
  if (fltabEntry != nullptr) {
    const MFltabList* list = fltabEntry->face == nullptr ? nullptr : fltabEntry->face->fltabList;
    bool listed = false;
    if (list != nullptr)
      for (const MFltab* entry : *list) listed = listed || entry == fltabEntry;
    if (!listed) return "the line's entry is missing from its face's list";
  }
  double lastT = 0;
  int steps = 0;
  // The walk is bounded by kRingLimit. Each vertex must be live and name this line, and each lineT
  // after the first must be strictly greater than the one before: 0.2, 0.5, 0.5 fails at the third
  // vertex.
  for (const MVertex* v = onLineHead; v != nullptr; v = v->nextOnLine, ++steps) {
    if (steps >= MVertex::kRingLimit) return "the list of vertices on the line does not end";
    if (MItemIsDestroyed(v)) return "a vertex on the line is destroyed";
    if (v->onLine != this) return "a vertex on the line names another line";
    if (steps > 0 && !(v->lineT > lastT)) return "the vertices on the line are not in increasing order";
    lastT = v->lineT;
  }
  return nullptr;
}

// Any fault this check finds is fatal.
void MLine::CheckLinks(int mode) const { ENG_FATAL_IF(DescribeLinkFault(mode) != nullptr); }

// ---- record -------------------------------------------------------------------

bool MLine::ReadFrom(QFile& file) { return ReadWithOwnIndex(*this, file); }

bool MLine::ResolveIndices(const MeshElementTables& tables) { return ResolveOwnIndex(*this, tables); }

namespace {

// The numbers of a line record, field i given by `field`: the stored
// numbers into `stored`, the pair value into the line; answers the flags.
template <class Field>
std::int32_t TakeLineFields(const Field& field, MLine::LoadIndex& stored, int& pairValue) {
  // Field 0, the line's own number, is not taken here. The wings are stored in the order next0,
  // prev0, prev1, next1, and field 10, the flags, is the answer.
  stored.end0 = field(1);
  stored.end1 = field(2);
  stored.nextAround0 = field(3);
  stored.prevAround0 = field(4);
  stored.prevAround1 = field(5);
  stored.nextAround1 = field(6);
  stored.forwardFace = field(7);
  stored.backwardFace = field(8);
  stored.group = field(9);
  stored.drawnOnFace = field(11);
  pairValue = field(12);
  return field(10);
}

}  // namespace

bool MLine::ReadFrom(QFile& file, LoadIndex& stored) {
  // own number, ends, wings, faces, group, flags, face under it, pair value;
  // decoded where they lie when the buffer holds them all (copied out
  // first, each number would be stored twice and read back at once).
  constexpr std::size_t kFields = 13;
  std::int32_t storedFlags = 0;
  // When 52 bytes are already buffered, the fields are decoded in place; otherwise they are read
  // into a local array.
  if (const unsigned char* b = file.TakeBuffered(4 * kFields)) {
    storedFlags = TakeLineFields([b](int i) { return QFile::Int32At(b + 4 * i); }, stored, pairValue);
  } else {
    std::int32_t n[kFields];
    file.ReadInts(n, kFields);
    storedFlags = TakeLineFields([&n](int i) { return n[i]; }, stored, pairValue);
  }
  std::int32_t colour = 0;
  const int version = EngContext().formatVersion;
  // Only negative format versions carry a colour word. Without one, colour stays 0 and the line
  // comes out black.
  if (version < 0) file.ReadInt(colour);
  // Truncation and the record extension are checked before flags is touched, so a failed read
  // leaves the line's flags unchanged.
  if (!EngCheckNotTruncated(file, "line record") || !ReadRecordExtension(file, "line record")) return false;
  flags = static_cast<std::uint32_t>(storedFlags);
  if (flags & kLineNeverStored) {
    EngRecordLoadFailure("a line record carries a flag that is never stored");
    return false;
  }
  // Older files knew no line width: they draw every line one pixel wide.
  if (version >= -1 && (flags & kLineWidthMask) == 0) flags |= 1u << kLineWidthShift;
  // The colour is packed 0x00RRGGBB: 0x00FF8000 gives R 255, G 128, B 0.
  colourR = static_cast<unsigned char>(colour >> 16);
  colourG = static_cast<unsigned char>(colour >> 8);
  colourB = static_cast<unsigned char>(colour);
  return true;
}

bool MLine::ResolveIndices(const MeshElementTables& tables, const LoadIndex& stored) {
  const int vertices = tables.vertices.count;
  const int lines = tables.lines.count;
  const int faces = tables.faces.count;
  // Ends and wings are checked with the third argument false and faces with it true. Negative face
  // numbers then mean no face, as the assignments below show. The group number is not checked
  // here.
  if (!CheckRecordIndex(stored.end0, vertices, false, "line end") ||
      !CheckRecordIndex(stored.end1, vertices, false, "line end") ||
      !CheckRecordIndex(stored.nextAround0, lines, false, "line wing") ||
      !CheckRecordIndex(stored.prevAround0, lines, false, "line wing") ||
      !CheckRecordIndex(stored.prevAround1, lines, false, "line wing") ||
      !CheckRecordIndex(stored.nextAround1, lines, false, "line wing") ||
      !CheckRecordIndex(stored.forwardFace, faces, true, "face of a line") ||
      !CheckRecordIndex(stored.backwardFace, faces, true, "face of a line") ||
      !CheckRecordIndex(stored.drawnOnFace, faces, true, "face under a line"))
    return false;
  if (stored.end0 == stored.end1) {
    EngRecordLoadFailure("a line record joins a vertex to itself");
    return false;
  }
  end0 = tables.vertices[stored.end0];
  end1 = tables.vertices[stored.end1];
  nextAround0 = tables.lines[stored.nextAround0];
  prevAround0 = tables.lines[stored.prevAround0];
  prevAround1 = tables.lines[stored.prevAround1];
  nextAround1 = tables.lines[stored.nextAround1];
  forwardFace = stored.forwardFace < 0 ? nullptr : tables.faces[stored.forwardFace];
  backwardFace = stored.backwardFace < 0 ? nullptr : tables.faces[stored.backwardFace];
  const int groups = tables.groups.count;
  // A negative group number, or a mesh with no groups, gives no group. A number past the end is
  // clamped to the last group: with 3 groups, a stored 7 gives group 2.
  group = stored.group < 0 || groups == 0 ? nullptr : tables.groups[stored.group < groups ? stored.group : groups - 1];
  if (stored.drawnOnFace >= 0) {
    // Enters the line in the face's drawn-line list; a hard failure recorded by that entry ends
    // the resolve.
    tables.faces[stored.drawnOnFace]->AddFltab(this, nullptr);
    if (EngContext().failState == kEngFailFailed) return false;
  }
  return true;
}

void MLine::WriteTo(QFile& file) const {
  const int version = EngContext().formatVersion;
  // The field order matches ReadFrom's, id first, then wings in the order next0, prev0, prev1,
  // next1.
  const std::int32_t n[15] = {
      id,
      RecordNumberOf(end0),
      RecordNumberOf(end1),
      RecordNumberOf(nextAround0),
      RecordNumberOf(prevAround0),
      RecordNumberOf(prevAround1),
      RecordNumberOf(nextAround1),
      RecordNumberOf(forwardFace),
      RecordNumberOf(backwardFace),
      RecordNumberOf(group),
      // The marker bit is a working state that no reader accepts.
      static_cast<std::int32_t>(flags & ~static_cast<std::uint32_t>(kLineNeverStored)),
      fltabEntry == nullptr ? -1 : RecordNumberOf(fltabEntry->face),
      pairValue,
      colourR << 16 | colourG << 8 | colourB,  // newer formats only
      0,                                       // an empty extension, newer formats only
  };
  file.WriteInts(n, 13);
  // The colour word goes out only for negative versions, and the zero extension only when
  // RecordHasExtension, so 13 to 15 values are written.
  file.WriteInts(n + 13, (version < 0 ? 1 : 0) + (RecordHasExtension() ? 1 : 0));
}

}  // namespace engine
