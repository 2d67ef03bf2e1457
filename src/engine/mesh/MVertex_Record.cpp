// Vertices: the consistency check and the record.
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/mesh/MGroup.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

const char* MVertex::DescribeLinkFault(int mode) const {
  if (MItemIsDestroyed(this)) return "the vertex is destroyed";
  if (mode > 0 && (firstLine == nullptr || lineCount == 0)) return "the vertex has no line";
  int met = 0;
  // What GetBoundaryKind would find, from the same walk: once it meets
  // lineCount lines and closes, it went round the whole cycle.
  bool withFace = false, withoutFace = false;
  if (firstLine != nullptr) {
    const MLine* line = firstLine;
    do {
      if (MItemIsDestroyed(line)) return "a line around the vertex is destroyed";
      if (!line->HasEnd(this)) return "a line around the vertex does not end at it";
      if (++met > lineCount) break;
      if (line->HasFace()) withFace = true;
      else withoutFace = true;
      line = line->GetNextAround(this);
    } while (line != firstLine);
  }
  if (met != lineCount) return "the walk around the vertex does not meet lineCount lines";
  if (mode > 0 && withFace && withoutFace) return "the vertex has lines with and without faces";
  if (onLine != nullptr) {
    const MVertex* v = onLine->onLineHead;
    for (int steps = 0; v != nullptr && v != this && steps < kRingLimit; ++steps) v = v->nextOnLine;
    if (v != this) return "the vertex is missing from the list of the line it lies on";
  }
  // Exact for a ring of any size: the check finds a circle that does not
  // come back here however long the ring.
  LoopCheck<MVertex> check(this);
  for (const MVertex* member = ringNext; member != this; member = member->ringNext)
    if (!check.Reached(member)) return "the ring of coincident vertices does not close";
  return nullptr;
}

void MVertex::CheckLinks(int mode) const { ENG_FATAL_IF(DescribeLinkFault(mode) != nullptr); }

// ---- record -------------------------------------------------------------------

bool MVertex::ReadFrom(QFile& file) { return ReadWithOwnIndex(*this, file); }

bool MVertex::ResolveIndices(const MeshElementTables& tables) { return ResolveOwnIndex(*this, tables); }

namespace {

// Own number, position, then first line, group, line count, flags, line
// under it, partner, ring member, then the three parameters.
constexpr std::size_t kVertexFields = 4 + 24 + 7 * 4 + 3 * 8;

// A vertex record's fields into the vertex and `stored`, each number given
// by `number` (int i of the seven) and `real` (double i: the position's
// three, then the parameters); answers the line count.
template <class Number, class Real>
std::int32_t TakeVertexFields(const Number& number, const Real& real, MVertex& v, MVertex::LoadIndex& stored) {
  v.position = {real(0), real(1), real(2)};
  stored.firstLine = number(0);
  stored.group = number(1);
  stored.onLine = number(4);
  stored.mirrorPartner = number(5);
  stored.ringNext = number(6);
  v.flags = static_cast<std::uint32_t>(number(3));
  v.faceS = real(3);
  v.faceT = real(4);
  v.lineT = real(5);
  return number(2);
}

}  // namespace

bool MVertex::ReadFrom(QFile& file, LoadIndex& stored) {
  // Decoded where the record lies when the buffer holds it whole.
  std::int32_t count = 0;
  if (const unsigned char* b = file.TakeBuffered(kVertexFields)) {
    count = TakeVertexFields([b](int i) { return QFile::Int32At(b + 28 + 4 * i); },
                             [b, &file](int i) { return file.DoubleAt(b + (i < 3 ? 4 + 8 * i : 56 + 8 * (i - 3))); },
                             *this, stored);
  } else {
    std::int32_t ownNumber = 0;
    file.ReadInt(ownNumber);
    double reals[6];
    file.ReadDoubles(reals, 3);
    std::int32_t n[7];
    file.ReadInts(n, 7);
    file.ReadDoubles(reals + 3, 3);
    count = TakeVertexFields([&n](int i) { return n[i]; }, [&reals](int i) { return reals[i]; }, *this, stored);
  }
  lineCount = count;
  if (!EngCheckNotTruncated(file, "vertex record") || !ReadRecordExtension(file, "vertex record")) return false;
  if (count < 0) {
    EngRecordLoadFailure("a vertex record counts a negative number of lines");
    return false;
  }
  return true;
}

bool MVertex::ResolveIndices(const MeshElementTables& tables, const LoadIndex& stored) {
  const int lines = tables.lines.count;
  const int vertices = tables.vertices.count;
  if (!CheckRecordIndex(stored.firstLine, lines, true, "first line of a vertex") ||
      !CheckRecordIndex(stored.onLine, lines, true, "line under a vertex") ||
      !CheckRecordIndex(stored.mirrorPartner, vertices, true, "mirror partner") ||
      !CheckRecordIndex(stored.ringNext, vertices, true, "ring member"))
    return false;
  if (stored.firstLine < 0 && lineCount != 0) {
    EngRecordLoadFailure("a vertex with lines has no first line");
    return false;
  }
  // A group number past the table names its last group, as older files
  // expect; a mesh without groups has none to name.
  const int groups = tables.groups.count;
  if (stored.group >= 0 && groups == 0) {
    EngRecordLoadFailure("a vertex names a group but the mesh has none");
    return false;
  }
  firstLine = stored.firstLine < 0 ? nullptr : tables.lines[stored.firstLine];
  group = stored.group < 0 ? nullptr : tables.groups[stored.group < groups ? stored.group : groups - 1];
  if (stored.onLine >= 0) tables.lines[stored.onLine]->AddOnLineVertex(this);
  if (stored.mirrorPartner >= 0) mirrorPartner = tables.vertices[stored.mirrorPartner];
  if (stored.ringNext >= 0) ringNext = tables.vertices[stored.ringNext];
  return true;
}

void MVertex::WriteTo(QFile& file) const {
  file.WriteInt(id);
  file.WritePoint(position);
  const std::int32_t n[7] = {RecordNumberOf(firstLine), RecordNumberOf(group),         lineCount,
                             static_cast<std::int32_t>(flags), RecordNumberOf(onLine), RecordNumberOf(mirrorPartner),
                             RecordNumberOf(ringNext)};
  file.WriteInts(n, 7);
  const double params[3] = {faceS, faceT, lineT};
  file.WriteDoubles(params, 3);
  WriteRecordExtension(file);
}

}  // namespace engine
