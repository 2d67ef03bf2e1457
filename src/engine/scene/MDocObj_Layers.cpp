// MDocObj: the 99 layers: flags, names, the table handed out, moving and
// deleting layers, selection by layer, the layer backup of the edit step
// and the layer-name block of the scene stream.
//
// The layer-name block:
//   flags       int   bit 0: layerRecordsFlag
//   kind        int   0 names
//   count n     int   layers in use (clamped to 1..99 when read)
//   byte size   int   n * 256
//   n records   256   byte 0 the name's length, bytes 1..255 the name, zeros after it
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/mesh/MeshRecords.h"
#include "engine/scene/MDocObj.h"
#include "platform/text/Cp932.h"

namespace engine {
namespace {

// At most 255 name bytes are kept, so the 256-byte name field always ends in a zero and the length
// fits in the single length byte of a stored record.
constexpr int kNameBytes = 255;
constexpr int kNameRecordSize = 256;

// How much of the UTF-8 text fits `limit` bytes without splitting a character.
std::size_t Utf8CutLength(const char* text, std::size_t length, std::size_t limit) {
  // Text that already fits is kept whole. Otherwise the cut starts at the limit and steps back
  // over continuation bytes (10xxxxxx) until it reaches a lead byte. With a limit of 255 and a
  // two-byte character starting at byte 254, byte 255 is a continuation byte, so the result is
  // 254.
  if (length <= limit) return length;
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// At most 255 bytes of the text, whole characters only, zeros after it.
void CopyLayerName(char (&field)[256], const char* text) {
  // Zeroing the whole field first leaves every byte after the name zero, and a null text leaves an
  // empty name.
  std::memset(field, 0, sizeof field);
  if (text == nullptr) return;
  // The text must end in a zero for strlen. The copy never reaches byte 255, which stays the
  // terminator.
  std::memcpy(field, text, Utf8CutLength(text, std::strlen(text), kNameBytes));
}

// The stored bytes of a name read from the block and not changed since: the
// entry of its own index when that still holds the name, else the one entry
// (a layer moved) whose text it is; none when two different byte strings
// gave the same text.
const platform::StoredText* StoredNameOf(const std::vector<platform::StoredText>& stored, int layer,
                                         const std::string& name) {
  // An entry at the same index with the same text is taken first, since that is where the entry of
  // an unmoved layer sits.
  if (layer < static_cast<int>(stored.size()) && stored[layer].text == name) return &stored[layer];
  const platform::StoredText* found = nullptr;
  for (const platform::StoredText& entry : stored) {
    if (entry.text != name) continue;
    // Two entries with this text but different bytes can't be told apart, so none is returned and
    // the name is encoded afresh.
    if (found != nullptr && found->bytes != entry.bytes) return nullptr;
    found = &entry;
  }
  return found;
}

}  // namespace

// ---- flags and names ----------------------------------------------------------------

int MDocObj::GetGroupMembers(int layer, int* members) {
  int n = 0;
  // Members are the layers after the head, up to the next group head or the end of the used
  // layers. With heads at 2 and 5 and 8 layers in use, head 2 gives 3 and 4. A head followed
  // directly by another head has none. members must hold kLayerCount entries.
  for (int i = layer + 1; i < layerCount && i < kLayerCount && layers[i].groupHead == 0; ++i) members[n++] = i;
  return n;
}

void MDocObj::SetLayerFlag(int layer, int type, unsigned char value, bool cascade) {
  // Only the 99-slot table bounds the index. Writing a flag past the used count grows layerCount
  // to cover that layer.
  ENG_FATAL_IF(layer < 0 || layer >= kLayerCount);
  if (layer >= layerCount) layerCount = layer + 1;
  auto write = [type, value](LayerRecord& r) {
    switch (type) {
      case kLayerVisible: r.visible = value; break;
      case kLayerEditable: r.editable = value; break;
      case kLayerVisibleEditable: r.visible = r.editable = value; break;
      case kLayerGroupHead: r.groupHead = value; break;
      case kLayerSpare: r.spareFlag = value; break;
      case kLayerMirror: r.mirror = value; break;
      default: break;
    }
  };
  write(layers[layer]);
  // A write cascades to the members only when the layer is a group head whose flag is exactly 1
  // and cascade is asked for; the members then get the same write.
  if (layers[layer].groupHead != 1 || !cascade) return;
  int members[kLayerCount];
  const int n = GetGroupMembers(layer, members);
  for (int k = 0; k < n; ++k) write(layers[members[k]]);
}

void MDocObj::SetAllLayerFlags(unsigned char visibleValue, unsigned char editableValue) {
  for (int i = 0; i < layerCount && i < kLayerCount; ++i) {
    // cascade is false so a group head's values don't overwrite its members; each layer gets the
    // values directly.
    SetLayerFlag(i, kLayerVisible, visibleValue, false);
    SetLayerFlag(i, kLayerEditable, editableValue, false);
  }
}

bool MDocObj::IsObjectVisible(MObject* object) {
  // An object's layer comes from its top-level object. A layer outside the table counts as hidden.
  const int layer = GetTopLevelObject(object)->GetLayer();
  return layer >= 0 && layer < kLayerCount && layers[layer].visible != 0;
}

bool MDocObj::IsObjectEditable(MObject* object) {
  const int layer = GetTopLevelObject(object)->GetLayer();
  // A layer that is editable but hidden still counts as not editable.
  return layer >= 0 && layer < kLayerCount && layers[layer].visible != 0 && layers[layer].editable != 0;
}

bool MDocObj::SetLayerName(int layer, const char* text) {
  if (layer < 0 || layer >= kLayerCount) return false;
  // A name that code page 932 cannot hold is refused, so WriteLayerRecords can encode it. A null
  // text clears the name.
  if (text != nullptr && !platform::IsCp932Representable(text)) return false;
  CopyLayerName(layers[layer].name, text);
  return true;
}

void MDocObj::GetLayerName(int layer, char* buffer) {
  // buffer must hold 256 bytes. It is zeroed first, so an out-of-range layer gives an empty name
  // and any name ends in a zero.
  std::memset(buffer, 0, kNameRecordSize);
  if (layer < 0 || layer >= kLayerCount) return;
  std::memcpy(buffer, layers[layer].name, strnlen(layers[layer].name, kNameBytes));
}

// ---- the table ---------------------------------------------------------------------------

void MDocObj::GetLayerTable(int& count, int& current, LayerRecord* table) {
  // Slot 0 of children is skipped here, as everywhere in this code. The highest layer used by any
  // object is found so that the count covers it.
  int highest = -1;
  for (int i = 1; i < children.count; ++i) highest = std::max(highest, ChildAt(i)->GetLayer());
  // The count is the larger of the used count and the highest object layer plus one, capped at 99.
  // It is stored back into layerCount even when table is null.
  count = std::min(std::max(highest + 1, layerCount), kLayerCount);
  layerCount = count;
  current = currentLayer;
  if (table == nullptr) return;
  for (int i = 0; i < count; ++i) {
    table[i] = layers[i];
    // objectCount is recounted below from the objects rather than taken from the record.
    table[i].objectCount = 0;
    table[i].index = i;
    if (layers[i].groupHead == 0) continue;
    int members[kLayerCount];
    const int n = GetGroupMembers(i, members);
    // A group head shows its members combined: visible or editable only when all members are, and
    // mirrored when any member is. A head with no members shows as visible, editable and not
    // mirrored. For example, member 3 visible and member 4 hidden give the head visible 0.
    if (n == 0) {
      table[i].visible = table[i].editable = 1;
      table[i].mirror = 0;
      continue;
    }
    unsigned char visible = 1, editable = 1, mirror = 0;
    for (int k = 0; k < n; ++k) {
      visible &= layers[members[k]].visible;
      editable &= layers[members[k]].editable;
      mirror |= layers[members[k]].mirror;
    }
    table[i].visible = visible;
    table[i].editable = editable;
    table[i].mirror = mirror;
  }
  for (int i = 1; i < children.count; ++i) {
    const int layer = ChildAt(i)->GetLayer();
    // Each object adds to the count of its layer's entry. A layer at or past count is not counted.
    if (layer >= 0 && layer < count) ++table[layer].objectCount;
  }
}

int MDocObj::AddLayer(unsigned char groupHead) {
  // Returns -1 once all 99 layers are in use; otherwise the new layer is appended after the used
  // ones.
  if (layerCount > kLayerCount - 1) return -1;
  const int index = layerCount++;
  // The slot may still hold an earlier layer's values, so every starting flag and the name are
  // written.
  SetLayerFlag(index, kLayerVisibleEditable, 1, false);
  SetLayerFlag(index, kLayerGroupHead, groupHead, false);
  SetLayerFlag(index, kLayerMirror, 0, false);
  SetLayerName(index, "Layer");
  return index;
}

void MDocObj::CopyLayerNamesTo(MDocObj* other) {
  // Only the count, the names and the stored name bytes are copied, so the other scene writes the
  // same bytes for unchanged names. Its flags stay as they were.
  other->layerCount = layerCount;
  for (int i = 0; i < layerCount && i < kLayerCount; ++i)
    std::memcpy(other->layers[i].name, layers[i].name, sizeof layers[i].name);
  other->storedLayerNames = storedLayerNames;
}

// ---- objects and layers ----------------------------------------------------------------------

void MDocObj::MoveSelectionToLayer(int layer) {
  layer = LayerOrCurrent(layer);
  ENG_FATAL_IF(layer >= kLayerCount);
  // Stops as soon as the scene has failed, which leaves later selected objects where they were.
  for (int i = 1; i < children.count && !SceneFailed(); ++i)
    if (ChildAt(i)->IsSelected()) ChildAt(i)->SetLayer(layer);
}

bool MDocObj::SpreadObjectsOverLayers() {
  // Refuses when children, slot 0 included, number more than 98. Otherwise the old layers are
  // backed up before being replaced.
  if (children.count > kLayerCount - 1) return false;
  SaveLayerBackup();
  int plain = 0;
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    const int layer = object->GetLayer();
    const bool mirror = layer >= 0 && layer < kLayerCount && layers[layer].mirror != 0;
    if (!mirror) ++plain;
    // -1 marks plain objects and -2 marks mirror objects for the second pass; the old layer table
    // is thrown away next.
    object->SetLayer(mirror ? -2 : -1);
  }
  layerCount = 0;
  const int objects = children.count - 1;
  // At least one layer is made even when there are no objects. AddLayer resets each slot's flags
  // and name.
  for (int k = 0; k < std::max(objects, 1); ++k) AddLayer(0);
  // Plain objects take layers from 0 in order, and mirror-layer objects follow them. With A, then
  // B on a mirror layer, then C: plain is 2, so A goes to 0, C to 1, and B to 2, which gets the
  // mirror flag.
  int nextPlain = 0, nextMirror = plain;
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (object->GetLayer() == -1) {
      object->SetLayer(nextPlain++);
    } else {
      SetLayerFlag(nextMirror, kLayerMirror, 1, false);
      object->SetLayer(nextMirror++);
    }
  }
  currentLayer = 0;
  return true;
}

void MDocObj::DeleteLayer(int layer) {
  layer = LayerOrCurrent(layer);
  ENG_FATAL_IF(layer >= kLayerCount);
  // The backup is taken before the checks, so even a refused delete replaces the previous backup.
  SaveLayerBackup();
  // The last remaining layer is never deleted.
  if (SceneFailed() || layerCount <= 1) return;
  PtrArray onLayer;
  int expected = 0;
  for (int i = 1; i < children.count; ++i)
    if (ChildAt(i)->GetLayer() == layer) ++expected;
  CollectObjectsOnLayer(layer, onLayer);
  // CollectObjectsOnLayer ignores failed adds. A list shorter than the count found here is
  // therefore taken as out of memory, and nothing is removed.
  if (onLayer.count != expected) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  for (int k = 0; k < onLayer.count; ++k) RemoveObject(static_cast<MObject*>(onLayer[k]));
  // Records above the deleted one shift down one slot.
  for (int i = layer; i + 1 < layerCount && i + 1 < kLayerCount; ++i) layers[i] = layers[i + 1];
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    const int l = object->GetLayer();
    // Objects above the deleted layer follow their records down. Any object still on the deleted
    // layer goes to the layer below, except on layer 0, where it stays.
    if (l > layer || (l == layer && layer > 0)) object->SetLayer(l - 1);
  }
  --layerCount;
  // The freed top slot is reset, so a later AddLayer or count increase finds default values there.
  layers[layerCount] = LayerRecord();
  // currentLayer is clamped to the new last layer.
  if (currentLayer >= layerCount) currentLayer = layerCount - 1;
}

void MDocObj::SelectLayerObjects(int layer, int mode, unsigned char keepOthers) {
  layer = LayerOrCurrent(layer);
  ENG_FATAL_IF(layer >= kLayerCount);
  ClearOtherSelections(nullptr);
  // If any object on the layer is unselected, all of the layer's objects get selected; otherwise
  // all are deselected. Mode 1 always deselects.
  bool select = false;
  if (mode != 1)
    for (int i = 1; i < children.count; ++i)
      if (ChildAt(i)->GetLayer() == layer && !ChildAt(i)->IsSelected()) select = true;
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    // With keepOthers 0, objects on other layers are deselected as well.
    if (object->GetLayer() == layer)
      object->Select(select);
    else if (keepOthers == 0)
      object->Select(false);
  }
}

void MDocObj::SelectEditableObjects(bool value) {
  ClearOtherSelections(nullptr);
  // Only objects whose layer is both visible and editable are touched.
  for (int i = 1; i < children.count; ++i)
    if (IsObjectEditable(ChildAt(i))) ChildAt(i)->Select(value);
}

void MDocObj::CollectMeshesOnLayer(int layer, PtrArray& out) {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MObject*>(meshes[i]);
    // Meshes at any depth count by the layer of their top-level object. The first failed add
    // records out of memory and ends the scan.
    if (GetTopLevelObject(mesh)->GetLayer() != layer) continue;
    if (!out.Add(mesh)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

void MDocObj::CollectObjectsOnLayer(int layer, PtrArray& out) {
  // A failed add is not reported here; DeleteLayer checks the count instead.
  for (int i = 1; i < children.count; ++i)
    if (ChildAt(i)->GetLayer() == layer) out.Add(ChildAt(i));
}

// ---- moving layers -------------------------------------------------------------------------------

void MDocObj::MoveLayerRecord(int source, int destination) {
  // destination is the slot boundary the record goes in front of, so kLayerCount, the end, is
  // allowed.
  if (source < 0 || source >= kLayerCount || destination < 0 || destination > kLayerCount) return;
  const LayerRecord moved = layers[source];
  int landing;
  // Moving down, the records in between shift up one and the moved record lands just before
  // destination: source 2 and destination 5 put 3 and 4 into 2 and 3, and the record into 4.
  // Moving up, source 5 and destination 2 shift 2 to 4 into 3 to 5, and the record lands at 2.
  if (source < destination) {
    for (int i = source; i + 1 <= destination - 1; ++i) layers[i] = layers[i + 1];
    landing = destination - 1;
  } else {
    for (int i = source; i > destination; --i) layers[i] = layers[i - 1];
    landing = destination;
  }
  layers[landing] = moved;
  currentLayer = landing;
  // Object layers are renumbered the same way, so each object stays with its record.
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    const int l = object->GetLayer();
    if (l == source)
      object->SetLayer(landing);
    else if (source < destination && l > source && l < destination)
      object->SetLayer(l - 1);
    else if (source >= destination && l >= destination && l < source)
      object->SetLayer(l + 1);
  }
}

void MDocObj::MoveLayer(int layer, int destination) {
  // Either of these destinations leaves the order as it is.
  if (destination == layer || destination == layer + 1) return;
  // The edit is ended and the backup taken before the range check.
  EndEdit(0);
  SaveLayerBackup();
  if (layer < 0 || layer >= layerCount) return;
  if (layers[layer].groupHead == 0) {
    MoveLayerRecord(layer, destination);
    return;
  }
  int members[kLayerCount];
  const int m = GetGroupMembers(layer, members);
  // A group's destination is moved on past any member layers to the next head or to the end, so
  // the group isn't placed inside another group.
  if (destination < layerCount)
    while (destination < layerCount && layers[destination].groupHead == 0) ++destination;
  // Moving a group down to a spot within itself, or just after its last member, is refused.
  if (layer < destination && layer + m + 1 >= destination) return;
  int last = layer;
  // Moving down, the record at layer is the next one of the group each time, because earlier ones
  // shifted away: head 2 with members 3 and 4 moved to 7 ends as head 4 with members 5 and 6.
  // Moving up, head 5 with members 6 and 7 moved to 2 moves 5 to 2, 6 to 3 and 7 to 4.
  for (int k = 0; k <= m; ++k) {
    if (layer < destination) {
      MoveLayerRecord(layer, destination);
      last = destination - 1;
    } else {
      MoveLayerRecord(layer + k, destination + k);
      last = destination + k;
    }
  }
  // The current layer ends on the group's last member, not where MoveLayerRecord left it.
  currentLayer = last;
}

void MDocObj::EnsureUsableCurrentLayer() {
  int count = 0, current = 0;
  LayerRecord table[kLayerCount];
  GetLayerTable(count, current, table);
  // A usable layer is visible and editable in the combined table and is not a group head.
  auto usable = [&table](int i) {
    return table[i].visible == 1 && table[i].editable == 1 && table[i].groupHead == 0;
  };
  if (currentLayer >= 0 && currentLayer < kLayerCount && usable(currentLayer)) return;
  for (int i = 0; i < count; ++i) {
    if (usable(i)) {
      currentLayer = i;
      return;
    }
  }
  // When no layer is usable, the current layer is made visible and editable. If the current layer
  // is a head, the first non-head layer is used instead.
  int target = currentLayer >= 0 && currentLayer < kLayerCount ? currentLayer : 0;
  if (layers[target].groupHead != 0) {
    for (int i = 0; i < count; ++i) {
      if (layers[i].groupHead == 0) {
        target = i;
        break;
      }
    }
  }
  SetLayerFlag(target, kLayerVisibleEditable, 1, false);
}

// ---- the layer backup ---------------------------------------------------------------------------------

unsigned char* MDocObj::CopyLayerTable() {
  // Nothing is copied once the scene has failed.
  if (SceneFailed()) return nullptr;
  unsigned char* copy = DocCopyLayerTable(reinterpret_cast<const unsigned char*>(layers));
  if (copy == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    // A failed copy records out of memory before EngReleaseReserveIfOutOfMemory is called.
    EngReleaseReserveIfOutOfMemory();
  }
  return copy;
}

void MDocObj::SaveLayerBackup() {
  if (SceneFailed()) return;
  // The old backup is freed first, so a failed copy leaves no valid backup rather than a stale
  // one.
  EngFree(layerBackup);
  layerBackup = nullptr;
  layerBackupValid = 0;
  layerBackup = reinterpret_cast<LayerRecord*>(CopyLayerTable());
  if (layerBackup == nullptr) return;
  layerBackupCount = layerCount;
  layerBackupCurrent = currentLayer;
  layerBackupValid = 1;
}

void MDocObj::SwapLayerBackup() {
  if (layerBackupValid == 0 || layerBackup == nullptr) return;
  // Swapping rather than copying lets a second call bring back the state that the first call
  // replaced.
  for (int i = 0; i < kLayerCount; ++i) std::swap(layers[i], layerBackup[i]);
  std::swap(layerCount, layerBackupCount);
  std::swap(currentLayer, layerBackupCurrent);
  // Mirror flags may change with the swap, so the grid's mirror display is set again.
  GetGridObject()->SetMirrorShown(HasMirrorLayer() ? 1 : 0);
}

void MDocObj::DropLayerBackup() {
  EngFree(layerBackup);
  layerBackup = nullptr;
  layerBackupValid = 0;
}

// ---- the layer-name block --------------------------------------------------------------------------------

void MDocObj::WriteLayerRecords(QFile& file) {
  // At least one record and at most 99 are written.
  const int n = std::min(std::max(layerCount, 1), kLayerCount);
  file.WriteInt(layerRecordsFlag & 1);
  file.WriteInt(0);
  file.WriteInt(n);
  // n << 8 is n * 256, the byte size of the records.
  file.WriteInt(n << 8);
  for (int i = 0; i < n; ++i) {
    // A name read from a block and unchanged goes back as its bytes; any
    // other as code page 932 (SetLayerName refuses what it cannot hold; a
    // name put into the record some other way goes as it stands).
    const std::string name(layers[i].name, strnlen(layers[i].name, kNameBytes));
    const platform::StoredText* original = StoredNameOf(storedLayerNames, i, name);
    const std::optional<std::string> converted = platform::EncodeStoredText(name, original);
    // When encoding gives nothing, the UTF-8 bytes are written as they are.
    std::string stored = converted ? *converted : name;
    // Stored bytes written back unchanged keep their length. Anything else is cut to 255 bytes,
    // using Cp932CutLength when the name was encoded.
    if (original == nullptr || stored != original->bytes)
      stored.resize(converted ? Cp932CutLength(stored, kNameBytes) : std::min<std::size_t>(stored.size(), kNameBytes));
    unsigned char record[kNameRecordSize] = {};
    record[0] = static_cast<unsigned char>(stored.size());
    std::memcpy(record + 1, stored.data(), stored.size());
    file.Write(record, sizeof record);
  }
}

void MDocObj::ReadLayerRecords(QFile& file) {
  // Nothing is read unless layerBackupCount is -1.
  if (layerBackupCount != -1) return;
  constexpr const char* kWhat = "layer names";
  std::int32_t flags = 0, kind = 0, n = 0, size = 0;
  file.ReadInt(flags);
  file.ReadInt(kind);
  file.ReadInt(n);
  file.ReadInt(size);
  if (!EngCheckNotTruncated(file, kWhat)) return;
  layerRecordsFlag = static_cast<unsigned char>(flags & 1);
  // The count is clamped before the kind is checked, so even a skipped block sets it: n = 0 gives
  // 1, and n = 150 gives 99.
  layerCount = std::min(std::max(n, 1), kLayerCount);
  if (kind != 0) {
    // A block of another kind is skipped by its byte size.
    EngSkipRecordBytes(file, size, kWhat);
    return;
  }
  const int records = std::max(n, 0);
  // The record space is checked before the stored names are cleared, so a short block leaves them
  // as they were.
  if (!file.HasRecords(records, kNameRecordSize)) {
    EngRecordLoadFailure("layer names: more records than the file holds");
    return;
  }
  storedLayerNames.clear();
  for (int i = 0; i < records; ++i) {
    unsigned char record[kNameRecordSize];
    file.Read(record, sizeof record);
    if (!EngCheckNotTruncated(file, kWhat)) return;
    // Records past the 99th are read and dropped. Layers beyond the records read keep their old
    // names.
    if (i >= kLayerCount) continue;  // more than the table holds: read past
    // A byte that is not code page 932 shows as U+FFFD; the bytes are kept.
    const std::string bytes(reinterpret_cast<const char*>(record + 1), std::min<int>(record[0], kNameBytes));
    // CopyLayerName cuts the decoded UTF-8 text to 255 bytes of whole characters.
    CopyLayerName(layers[i].name, platform::DecodeStoredText(bytes).text.c_str());
    // The entry keeps the text as the layer holds it after the cut, so StoredNameOf matches the
    // name that WriteLayerRecords reads back.
    storedLayerNames.push_back({bytes, std::string(layers[i].name)});
  }
}

}  // namespace engine
