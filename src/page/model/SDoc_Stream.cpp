// The page stream: header, object records in list order, grid record.
#include <algorithm>
#include <chrono>

#include "page/model/PageRules.h"
#include "page/stored/PnFile.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"

namespace page {
namespace {

[[noreturn]] void Damaged(const PnFile& file, const std::string& what) {
  throw PnFileError(kResultDamaged, file.GetPath() + ": " + what);
}

// Every shape reflects its stored values.
void ApplyStoredValues(SObj& object) {
  PropGroup values;
  values.TakeFromObject(object);
  values.ApplyToObject(object, false);
}

}  // namespace

void SDoc::Write(PnFile& file) const {
  file.WriteInt(0);
  file.WriteInt(pageWidth_);
  file.WriteInt(pageHeight_);
  file.WriteInt(resolution);
  file.WriteInt(GetObjectCount());
  for (const auto& object : objects_) object->Write(file);
  grid.Write(file);
  file.WriteEmptyBlock();
}

void SDoc::Read(PnFile& file, const PageShown& shown, std::chrono::steady_clock::duration interval) {
  file.ReadInt();  // reserved
  const std::int32_t width = file.ReadInt();
  const std::int32_t height = file.ReadInt();
  // The resolution divides printing and conversion sizes.
  const std::int32_t dpi = std::max(file.ReadInt(), 1);
  const std::int32_t count = file.ReadInt();
  if (count < 0) Damaged(file, "negative object count");

  // Read everything aside first, so that damage leaves the page as it was.
  int id = nextId;
  std::vector<std::unique_ptr<SObj>> objects;
  // Room for the count at once, as far as the bytes left can hold records
  // (each is at least its header's five values, its shape's type and its
  // closing block): the list is not copied as it grows.
  constexpr std::int64_t kLeastRecordBytes = 7 * 4;
  objects.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, file.BytesLeft() / kLeastRecordBytes)));
  // What is shown of it: the first `applied` objects have their values
  // applied.
  std::size_t applied = 0;
  SStructureCheck check;
  std::chrono::steady_clock::time_point lastShown;
  const auto show = [&] {
    for (; applied < objects.size(); ++applied) ApplyStoredValues(*objects[applied]);
    ShowWhileReading(objects, width, height, dpi, shown);
    lastShown = std::chrono::steady_clock::now();
  };
  if (shown) show();
  for (std::int32_t i = 0; i < count; ++i) {
    auto object = std::make_unique<SObj>();
    object->id = id++;
    // The list must hold with this object before its shape is read: a
    // repeated id or a member outside its container costs nothing more
    // (no shape reads its members twice).
    object->ReadHeader(file);
    if (std::string broken = check.Add(*object); !broken.empty()) Damaged(file, broken);
    object->ReadShape(file);
    objects.push_back(std::move(object));
    if (!shown) continue;
    const bool figure = objects.back()->fig && objects.back()->fig->GetTypeId() == kFig3D;
    if (figure || std::chrono::steady_clock::now() - lastShown >= interval) show();
  }
  SGridInfo readGrid = grid;
  readGrid.Read(file);
  file.SkipBlock();

  for (; applied < objects.size(); ++applied) ApplyStoredValues(*objects[applied]);
  int largest = -1;
  for (const auto& object : objects) largest = std::max(largest, object->id);
  SetPageSize(width, height);
  resolution = dpi;
  grid = readGrid;
  objects_ = std::move(objects);
  nextId = std::max(id, largest + 1);
  // Selection and marks only, which no page the program writes breaks:
  // brought in line without a word.
  ClearTempMarks();
  SyncGroupSelection();
  heldValuesOnRead_ = file.HeldValues() > 0;
  valuesRefusedOnRead = file.RefusedValues();
}

// The objects are lent to the page for the call and taken back whatever way
// it ends.
void SDoc::ShowWhileReading(std::vector<std::unique_ptr<SObj>>& objects, int width, int height, int dpi,
                            const PageShown& shown) {
  struct Lent {
    SDoc& page;
    std::vector<std::unique_ptr<SObj>>& objects;
    std::vector<std::unique_ptr<SObj>> own;
    int width, height, resolution;
    ~Lent() {
      objects = std::move(page.objects_);
      page.objects_ = std::move(own);
      page.pageWidth_ = width;
      page.pageHeight_ = height;
      page.resolution = resolution;
    }
  } lent{*this, objects, std::move(objects_), pageWidth_, pageHeight_, resolution};
  objects_ = std::move(objects);
  SetPageSize(width, height);
  resolution = dpi;
  shown(*this);
}

}  // namespace page
