// Faces: the consistency check and the record.
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MVertex.h"

namespace engine {
namespace {

// The line around `from` whose other end is `to`, walking at most the
// vertex's count of lines; `broken` is set when the walk meets a line that
// does not end at `from`. `skip` is passed over (to find a parallel line).
const MLine* BoundedFindLine(const MVertex* from, const MVertex* to, const MLine* skip, bool& broken) {
  // The walk stops after lineCount + 1 steps or on coming back to firstLine, so a cycle that never
  // returns still ends.
  const MLine* line = from->firstLine;
  for (int steps = 0; line != nullptr && steps <= from->lineCount; ++steps) {
    // A line around the vertex that does not end there means the cycle is broken, and the walk
    // cannot go on.
    if (!line->HasEnd(from)) {
      broken = true;
      return nullptr;
    }
    // The skipped line is passed over, so a second call can find a parallel line behind the first
    // one found.
    if (line != skip && line->OtherEnd(from) == to) return line;
    line = line->GetNextAround(from);
    if (line == from->firstLine) break;
  }
  return nullptr;
}

}  // namespace

// Checks run in order and give the first fault found as text, or null when there is none.
const char* MFace::DescribeLinkFault(int mode, int inCycles, int soleCorners) const {
  if (MItemIsDestroyed(this)) return "the face is destroyed";
  if (firstLine == nullptr) return "the face has no first line";
  if (MItemIsDestroyed(firstLine)) return "the face's first line is destroyed";
  if (firstLine->forwardFace != this && firstLine->backwardFace != this)
    return "the face's first line does not hold it";
  // Corners and lines as GetVertices and GetLines find them, each step
  // checked before it is trusted.
  const bool forward = firstLine->forwardFace == this;
  const MVertex* corner[3] = {forward ? firstLine->end0 : firstLine->end1, forward ? firstLine->end1 : firstLine->end0,
                              nullptr};
  const MLine* line[3] = {firstLine, forward ? firstLine->prevAround1 : firstLine->prevAround0, nullptr};
  if (line[1] == nullptr || MItemIsDestroyed(line[1]) || !line[1]->HasEnd(corner[1]))
    return "the face's loop is broken";
  corner[2] = line[1]->OtherEnd(corner[1]);
  if (line[1]->forwardFace != this && line[1]->backwardFace != this) return "a line of the face does not hold it";
  line[2] = line[1]->forwardFace == this ? line[1]->prevAround1 : line[1]->prevAround0;
  if (line[2] == nullptr || MItemIsDestroyed(line[2])) return "the face's loop is broken";
  for (int i = 0; i < 3; ++i) {
    const MVertex* from = corner[i];
    const MVertex* to = corner[(i + 1) % 3];
    // A known line's ends are live vertices whose walks met it.
    const bool sole = inCycles == kEveryLineSoleInCycles || (soleCorners >= 0 && from != nullptr && from->id == soleCorners);
    // A known line skips the walk between its corners; a sole line counts as known only when it
    // really runs from this corner to the next.
    const bool known = (mode > 0 && (inCycles == kEveryLineInCycles || line[i]->id == inCycles)) ||
                       (sole && line[i]->HasEnd(from) && line[i]->OtherEnd(from) == to);
    if (from == nullptr || (!known && MItemIsDestroyed(from))) return "a corner of the face is destroyed";
    bool broken = false;
    const MLine* found = known ? line[i] : BoundedFindLine(from, to, nullptr, broken);
    if (broken) return "the lines around a corner of the face are broken";
    // In mode 0 a different line found first is allowed when a second walk, passing over it, finds
    // the face's own line: two parallel lines between the same corners.
    if (found != line[i]) {
      if (mode > 0 || found == nullptr) return "a line of the face is not the line between its corners";
      if (BoundedFindLine(from, to, found, broken) != line[i]) return "a line of the face is not between its corners";
    }
    // Which end the side starts from decides the side that must hold the face and the wing that
    // must lead to the next line.
    const bool fromIsEnd0 = from == line[i]->end0;
    if (!fromIsEnd0 && from != line[i]->end1) return "a line of the face does not start at its corner";
    if ((fromIsEnd0 ? line[i]->forwardFace : line[i]->backwardFace) != this)
      return "a line of the face holds it on the wrong side";
    if ((fromIsEnd0 ? line[i]->prevAround1 : line[i]->prevAround0) != line[(i + 1) % 3])
      return "the face's loop does not follow the wings of its lines";
  }
  if (fltabList != nullptr) {
    int steps = 0;
    for (const MFltab* entry : *fltabList) {
      // More than 1000000 entries are taken to be a list that loops.
      if (++steps > 1000000) return "the list of lines drawn on the face does not end";
      if (entry->line == nullptr || MItemIsDestroyed(entry->line)) return "a line drawn on the face is destroyed";
      // The entry and its line must name each other, and the entry must name this face.
      if (entry->line->fltabEntry != entry || entry->face != this)
        return "a line drawn on the face does not name its entry";
    }
  }
  return nullptr;
}

// Fatal on any fault, checked with the defaults: no line or corner vouched for.
void MFace::CheckLinks(int mode) const { ENG_FATAL_IF(DescribeLinkFault(mode) != nullptr); }

// ---- record -------------------------------------------------------------------

bool MFace::ReadFrom(QFile& file) { return ReadWithOwnIndex(*this, file); }

bool MFace::ResolveIndices(const MeshElementTables& tables) { return ResolveOwnIndex(*this, tables); }

bool MFace::ReadFrom(QFile& file, LoadIndex& stored) {
  // own number, corners (the loop of lines decides them), lines, material,
  // the texture flag
  std::int32_t n[9];
  // Only the first line, the material and the texture flag are kept; the corners and the other two
  // lines are found again from the loop.
  file.ReadInts(n, 9);
  stored.firstLine = n[4];
  stored.shader = n[7];
  // A nonzero flag is followed by six doubles, u and v for corners 0, 1 and 2 in turn.
  if (n[8] != 0) {
    if (uv == nullptr && (uv = NewUVBlock()) == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
    double pairs[6];
    file.ReadDoubles(pairs, 6);
    for (int i = 0; i < 3; ++i) uv->corner[i] = {pairs[2 * i], pairs[2 * i + 1]};
  }
  std::int32_t ignored = 0;
  // The closing number is read and dropped.
  file.ReadInt(ignored);
  return EngCheckNotTruncated(file, "face record") && ReadRecordExtension(file, "face record");
}

bool MFace::ResolveIndices(const MeshElementTables& tables, const LoadIndex& stored) {
  // The line number must fall inside the table before it is used.
  if (!CheckRecordIndex(stored.firstLine, tables.lines.count, false, "line of a face")) return false;
  const int shaders = tables.shaders.count;
  // With no materials there is nothing to pull an out-of-range number into.
  if (shaders == 0) {
    EngRecordLoadFailure("a face names a material but the mesh has none");
    return false;
  }
  // Material numbers out of range are pulled into it, as older files expect.
  const int n = stored.shader < 0 ? 0 : stored.shader < shaders ? stored.shader : shaders - 1;
  firstLine = tables.lines[stored.firstLine];
  shader = tables.shaders[n];
  return true;
}

void MFace::WriteTo(QFile& file) const {
  MVertex* corners[3];
  MLine* lines[3];
  GetVertices(corners);
  GetLines(lines);
  // The flag follows IsTextured now, not whether a block exists, so an untextured face writes no
  // coordinates even when it has a block.
  const bool textured = IsTextured();
  const std::int32_t n[9] = {id,
                             RecordNumberOf(corners[0]),
                             RecordNumberOf(corners[1]),
                             RecordNumberOf(corners[2]),
                             RecordNumberOf(lines[0]),
                             RecordNumberOf(lines[1]),
                             RecordNumberOf(lines[2]),
                             RecordNumberOf(shader),
                             textured ? 1 : 0};
  file.WriteInts(n, 9);
  if (textured) {
    // A textured face must have its block here; GetUVBlock is fatal otherwise.
    const MFaceUV* block = GetUVBlock();
    const double pairs[6] = {block->corner[0].u, block->corner[0].v, block->corner[1].u,
                             block->corner[1].v, block->corner[2].u, block->corner[2].v};
    file.WriteDoubles(pairs, 6);
  }
  // The closing zero, then the extension.
  const std::int32_t tail[2] = {0, 0};
  // Two zeros are written when the record has an extension, one otherwise.
  file.WriteInts(tail, RecordHasExtension() ? 2 : 1);
}

}  // namespace engine
