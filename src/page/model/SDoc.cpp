#include "page/model/SDoc.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "engine/core/ObjectFactory.h"
#include "page/base/PnFatal.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageRules.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"

namespace page {

SDoc::SDoc() : commands_(std::make_unique<SComs>()), root_(std::make_unique<SObj>()) {}

SDoc::SDoc(int undoLimit) : commands_(std::make_unique<SComs>(undoLimit)), root_(std::make_unique<SObj>()) {}

SDoc::~SDoc() {
  // Every figure's scene goes at once: the element pools are compacted once
  // when the last has gone.
  const engine::PoolCompactionDeferred compactOnce;
  // The undo stack first (its commands may own objects out of the list),
  // then the root, then the listed objects.
  commands_.reset();
  root_.reset();
  objects_.clear();
}

// ---- the undo stack ------------------------------------------------------------

int SDoc::Execute(std::unique_ptr<SCom> command) {
  if (!command) return -1;
  const int nestingBefore = DeepestNesting(objects_);
  const int outsideBefore = CountPlacementsOutside();
#ifndef NDEBUG
  const bool soundBefore = PageProblems(*this).empty();
#endif
  const int rc = commands_->ExecuteCommand(std::move(command), [&]() -> int {
    const int nesting = DeepestNesting(objects_);
    if (nesting > engine::kDeepestObjectNesting && nesting > nestingBefore) return kResultNestedTooDeep;
    return PlacementsKept(outsideBefore) ? kResultOk : kResultPastFarthestPlace;
  });
#ifndef NDEBUG
  // Assert-like: a command that found the page sound leaves it so.
  if (rc >= 0 && soundBefore) {
    if (const std::string problems = PageProblems(*this); !problems.empty()) {
      std::fprintf(stderr, "the page breaks its rules after a command: %s\n", problems.c_str());
      PnFatalCheck("SDoc", 901);
    }
  }
#endif
  return rc;
}

int SDoc::CountPlacementsOutside() const { return page::CountPlacementsOutside(objects_); }

bool SDoc::PlacementsKept(int outsideBefore) const { return CountPlacementsOutside() <= outsideBefore; }

int SDoc::DeepestNesting(std::span<const std::unique_ptr<SObj>> objects) {
  // Members follow their container in one run: the containers still open
  // are a stack, closed when an object names another parent.
  std::vector<int> open;
  std::size_t deepest = 0;
  for (const auto& object : objects) {
    while (!open.empty() && open.back() != object->parentId) open.pop_back();
    if (object->flags & kObjContainer) open.push_back(object->id);
    deepest = std::max(deepest, open.size());
  }
  return static_cast<int>(deepest);
}

void SDoc::CloseCommandGroup() { commands_->CloseCommandGroup(); }

SCom* SDoc::LastGroupCommand() const { return commands_->LastGroupCommand(); }

int SDoc::RollbackOpenGroup() { return commands_->RollbackOpenGroup(); }

void SDoc::RefreshBars() const {
  Prop3DVal camera;
  Prop2DVal look;
  PropLTVal light;
  PropVal* const values[] = {&camera, &look, &light};
  for (PropVal* value : values) {
    TakePropValFromSelection(*value);
    PnGlobal::Get().ShowValuesInBars(*value);
  }
}

void SDoc::SetPageSize(int width, int height) {
  pageWidth_ = std::max(width, 1);
  pageHeight_ = std::max(height, 1);
}

// ---- object list -------------------------------------------------------------

int SDoc::IndexOf(const SObj* object) const {
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].get() == object) return static_cast<int>(i);
  return -1;
}

SObj* SDoc::FindObjectById(int id) const {
  if (id < 0) return nullptr;
  for (const auto& object : objects_)
    if (object->id == id) return object.get();
  return nullptr;
}

int SDoc::AddObject(SObj* object, int index, int id) {
  if (object == nullptr) return -1;
  if (id < 0) {
    object->id = nextId++;
  } else {
    object->id = id;
    if (id >= nextId) nextId = id + 1;
  }
  std::unique_ptr<SObj> owned(object);
  if (index < 0 || index >= GetObjectCount())
    objects_.push_back(std::move(owned));
  else
    objects_.insert(objects_.begin() + index, std::move(owned));
  return object->id;
}

SObj* SDoc::RemoveObjectById(int id) {
  SObj* object = FindObjectById(id);
  PN_FATAL_IF(object == nullptr, "SDoc", 342);
  RemoveObject(object);
  return object;
}

void SDoc::RemoveObject(SObj* object) {
  const int index = IndexOf(object);
  PN_FATAL_IF(index < 0, "SDoc", 355);
  objects_[static_cast<std::size_t>(index)].release();
  objects_.erase(objects_.begin() + index);
}

void SDoc::RemoveObjects(std::span<SDatObj> records) {
  for (SDatObj& record : records) {
    record.index = IndexOf(record.object);
    RemoveObject(record.object);
  }
}

void SDoc::DeleteObjects(std::span<SDatObj> records) {
  for (SDatObj& record : records) {
    delete record.object;
    record.object = nullptr;
  }
}

void SDoc::InsertObjects(std::span<const SDatObj> records, bool forward) {
  if (!forward && MergeObjects(records)) return;
  const auto insert = [this](const SDatObj& record) {
    const int index = std::clamp(record.index, 0, GetObjectCount());
    objects_.insert(objects_.begin() + index, std::unique_ptr<SObj>(record.object));
  };
  if (forward) {
    for (const SDatObj& record : records) insert(record);
  } else {
    for (auto it = records.rbegin(); it != records.rend(); ++it) insert(*it);
  }
}

bool SDoc::MergeObjects(std::span<const SDatObj> records) {
  // Records of objects taken out front to back (each index counted once
  // the ones before it had gone) put back last first land where they were:
  // record k at its index + k. When those places rise and lie within the
  // list they make, the list is merged in one pass.
  const std::size_t count = objects_.size() + records.size();
  long long previous = -1;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const long long at = static_cast<long long>(records[k].index) + static_cast<long long>(k);
    if (records[k].index < 0 || at <= previous || at >= static_cast<long long>(count)) return false;
    previous = at;
  }
  std::vector<std::unique_ptr<SObj>> merged;
  merged.reserve(count);
  std::size_t next = 0, from = 0;
  for (std::size_t at = 0; at < count; ++at) {
    if (next < records.size() && static_cast<std::size_t>(records[next].index) + next == at)
      merged.emplace_back(records[next++].object);
    else
      merged.push_back(std::move(objects_[from++]));
  }
  objects_ = std::move(merged);
  return true;
}

void SDoc::DeleteObject(SObj* object) { delete object; }

std::vector<std::unique_ptr<SObj>> SDoc::TakeAllObjects() { return std::exchange(objects_, {}); }

void SDoc::SaveIdState(std::vector<SDatID>& out) {
  out.reserve(out.size() + objects_.size());
  for (const auto& object : objects_) out.push_back({object->id, object->GetFlagsSynced(), object->parentId});
}

void SDoc::RestoreIdState(std::span<const SDatID> state, bool reorder) {
  PN_FATAL_IF(state.size() != objects_.size(), "SDoc", 650);
  // A list already in the state's order needs no reordering (an undo
  // that put the objects back where they were).
  if (reorder && std::equal(state.begin(), state.end(), objects_.begin(),
                            [](const SDatID& record, const auto& object) { return record.id == object->id; }))
    reorder = false;
  if (!reorder) {
    for (std::size_t i = 0; i < state.size(); ++i) {
      SObj& object = *objects_[i];
      PN_FATAL_IF(object.id != state[i].id, "SDoc", 673);
      object.SetFlagsAll(state[i].flags);
      object.parentId = state[i].parentId;
    }
    return;
  }
  std::unordered_map<int, std::size_t> indexOfId;
  for (std::size_t i = 0; i < objects_.size(); ++i) indexOfId.emplace(objects_[i]->id, i);
  // Check the whole state before moving anything: a missing id, or one named
  // twice, does not describe this list.
  std::vector<std::size_t> order;
  order.reserve(state.size());
  std::vector<bool> taken(objects_.size(), false);
  for (const SDatID& record : state) {
    const auto found = indexOfId.find(record.id);
    PN_FATAL_IF(found == indexOfId.end() || taken[found->second], "SDoc", 659);
    taken[found->second] = true;
    order.push_back(found->second);
  }
  std::vector<std::unique_ptr<SObj>> rebuilt;
  rebuilt.reserve(objects_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::unique_ptr<SObj> object = std::move(objects_[order[i]]);
    object->SetFlagsAll(state[i].flags);
    object->parentId = state[i].parentId;
    rebuilt.push_back(std::move(object));
  }
  objects_ = std::move(rebuilt);
}

std::vector<std::string> SDoc::StoredRecords() const {
  std::vector<std::string> records;
  records.reserve(objects_.size());
  for (const auto& object : objects_) records.push_back(object->StoredRecord());
  return records;
}

void SDoc::ClearTempMarks() {
  for (const auto& object : objects_) object->flags &= ~(kObjTempMark1 | kObjTempMark2);
}

std::unique_ptr<SObj> SDoc::NewGroupObject() {
  auto group = std::make_unique<SObj>();
  group->SetFig(std::make_unique<SFig>(), false);
  group->flags = kObjHidden | kObjContainer | kObjGroup;
  return group;
}

}  // namespace page
