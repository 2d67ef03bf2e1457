// Vertices: rings of coincident vertices, the mirror partner, the crease
// weight and the attribute copies.
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {
namespace {

// The rings joined on this thread so far.
std::uint64_t& RingJoinCounter() {
  thread_local std::uint64_t joins = 0;
  return joins;
}

bool AppendToRing(PtrArray& out, void* element) {
  if (out.Add(element)) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

}  // namespace

void MVertex::SelectRing() {
  ForEachRingMember(this, [](MVertex* member) { member->flags |= kVertexSelected; });
}

MVertex* MVertex::GetRingPrev() const {
  LoopCheck<MVertex> check(this);
  MVertex* member = ringNext;
  while (member != this && member->ringNext != this) {
    member = member->ringNext;
    if (member != this && !check.Reached(member)) {
      WalkFoundBrokenLinks();
      return nullptr;
    }
  }
  return member;
}

void MVertex::LeaveRing() {
  if (ringNext == this) return;
  // In a broken ring nothing leads back here: only the vertex's own link goes.
  if (MVertex* prev = GetRingPrev()) prev->ringNext = ringNext;
  ringNext = this;
}

void MVertex::JoinRing(MVertex* other) {
  // Already one ring, or a broken one (recorded by the walk): nothing to splice.
  bool member = false;
  const bool walked = ForEachRingMember(this, [&](MVertex* m) {
    member = m == other;
    return !member;
  });
  if (member || !walked) return;
  // Exchanging the successors of one member of each ring splices the two
  // circles into one.
  MVertex* const mine = ringNext;
  ringNext = other->ringNext;
  other->ringNext = mine;
  ++RingJoinCounter();
}

std::uint64_t MVertexRingJoins() { return RingJoinCounter(); }

bool MVertex::IsInRing(const MVertex* other) const {
  LoopCheck<MVertex> check(this);
  const MVertex* member = this;
  do {
    if (member == other) return true;
    member = member->ringNext;
    if (member != this && !check.Reached(member)) return WalkFoundBrokenLinks();
  } while (member != this);
  return false;
}

int MVertex::CountRing() {
  int members = 0;
  int onMirror = 0;
  ForEachRingMember(this, [&](MVertex* member) {
    ++members;
    if (member->flags & kVertexOnMirror) ++onMirror;
  });
  if (onMirror > 0 && onMirror < members) SpreadMirrorFlag();
  return members;
}

void MVertex::SpreadMirrorFlag() {
  const bool any = !ForEachRingMember(this, [](MVertex* member) { return (member->flags & kVertexOnMirror) == 0; });
  if (!any) return;
  ForEachRingMember(this, [](MVertex* member) { member->flags |= kVertexOnMirror; });
}

void MVertex::SetRingIds(int n) {
  ForEachRingMember(this, [n](MVertex* member) { member->id = n; });
}

void MVertex::CollectRing(PtrArray& out) {
  ForEachRingMember(this, [&](MVertex* member) { return AppendToRing(out, member); });
}

void MVertex::CollectRingOnce(int n, PtrArray& out) {
  ForEachRingMember(this, [&](MVertex* member) {
    if (member->id == n) return true;
    member->id = n;
    return AppendToRing(out, member);
  });
}

void MVertex::CollectRingMembersWithFaces(PtrArray& out) {
  ForEachRingMember(this, [&](MVertex* member) { return member->GetBoundaryKind() == 1 || AppendToRing(out, member); });
}

MVertex* MVertex::FindRingMemberOnFreeLine() {
  MVertex* found = nullptr;
  ForEachRingMember(this, [&](MVertex* member) {
    if (member->IsOnFreeLine()) found = member;
    return found == nullptr;
  });
  return found;
}

MVertex* MVertex::FindFacelessRingMember() {
  MVertex* found = nullptr;
  ForEachRingMember(this, [&](MVertex* member) {
    if (member->GetBoundaryKind() == 1) found = member;
    return found == nullptr;
  });
  return found;
}

namespace {

// Rings up to this size are searched member by member.
constexpr int kSmallRing = 8;

// For each member of a's ring, for each member of b's ring, both in ring
// order: the first line between two members that pass the filter. A large
// ring b (faces made again and again in one ring leave hundreds of twins)
// is looked up sorted, so that the search walks the lines of a's ring once
// instead of once for every member of b's.
template <class Filter>
MLine* FirstLineBetweenRings(const MVertex* a, const MVertex* b, Filter&& accept) {
  MLine* found = nullptr;
  int members = 0;
  ForEachRingMember(b, [&](const MVertex* y) {
    members += accept(y) ? 1 : 0;
    return members <= kSmallRing;
  });
  std::vector<std::pair<const MVertex*, int>> sorted;
  if (members > kSmallRing) {
    try {
      ForEachRingMember(b, [&](const MVertex* y) {
        if (accept(y)) sorted.emplace_back(y, static_cast<int>(sorted.size()));
      });
      std::sort(sorted.begin(), sorted.end());
    } catch (const std::bad_alloc&) {
      sorted.clear();  // the search member by member still answers
    }
  }
  if (sorted.empty()) {
    ForEachRingMember(a, [&](const MVertex* x) {
      if (!accept(x)) return true;
      return ForEachRingMember(b, [&](const MVertex* y) {
        if (accept(y)) found = x->FindLine(y);
        return found == nullptr;
      });
    });
    return found;
  }
  // Around each member of a: the line whose far end comes first in b's
  // ring order, the first such line around when several reach it.
  ForEachRingMember(a, [&](const MVertex* x) {
    if (!accept(x)) return true;
    int first = static_cast<int>(sorted.size());
    ForEachLineAround(x, [&](MLine* line) {
      const MVertex* far = line->OtherEnd(x);
      if (far == x) return true;
      const auto at = std::lower_bound(sorted.begin(), sorted.end(), std::pair<const MVertex*, int>(far, -1));
      if (at != sorted.end() && at->first == far && at->second < first) {
        first = at->second;
        found = line;
      }
      return true;
    });
    return found == nullptr;
  });
  return found;
}

}  // namespace

MLine* MVertex::FindLineBetweenRings(const MVertex* other) const {
  return FirstLineBetweenRings(this, other, [](const MVertex*) { return true; });
}

MLine* MVertex::FindFreeLineBetweenRings(const MVertex* other) const {
  return FirstLineBetweenRings(this, other, [](const MVertex* v) { return v->IsOnFreeLine(); });
}

// ---- mirror partner -------------------------------------------------------

void MVertex::SetMirrorPartner(MVertex* other) {
  auto failed = [] { return EngContext().failState != kEngFailNone; };
  if (mirrorPartner != nullptr) {
    mirrorPartner->SaveUndo();
    if (failed()) return;
    mirrorPartner->mirrorPartner = nullptr;
  }
  if (other != nullptr) {
    if (other->mirrorPartner != nullptr) {
      other->mirrorPartner->SaveUndo();
      if (failed()) return;
      other->mirrorPartner->mirrorPartner = nullptr;
    }
    other->SaveUndo();
    if (failed()) return;
    other->mirrorPartner = this;
  }
  SaveUndo();
  if (failed()) return;
  mirrorPartner = other;
}

// ---- crease weight and attributes -------------------------------------------

void MVertex::SetCreaseWeight(int weight) {
  ENG_FATAL_IF(weight < 0 || weight > 255);
  const std::uint32_t high = static_cast<std::uint32_t>(weight / 16);
  const std::uint32_t low = static_cast<std::uint32_t>(std::min((weight % 16) / 2, 7));
  flags = (flags & ~static_cast<std::uint32_t>(kVertexCreaseMask)) | high << 16 | low << 20;
}

int MVertex::GetCreaseWeight() const {
  if (flags & kVertexFullCrease) return 255;
  return 16 * static_cast<int>((flags >> 16) & 0xF) + 2 * static_cast<int>((flags >> 20) & 0xF);
}

void MVertex::MergeAttributes(MVertex* other) {
  const std::uint32_t both = flags | other->flags;
  flags = both;
  other->flags = both;
  MGroup* const shared = group != nullptr ? group : other->group;
  group = shared;
  other->group = shared;
}

void MVertex::CopyAttributesTo(MVertex* target) const {
  target->flags = flags;
  target->group = group;
  target->faceS = faceS;
  target->faceT = faceT;
}

}  // namespace engine
