// KxLibR: scene files. A scene file begins with a big-endian kind:
//
//   0 or more        not a scene file
//   -1               a plain scene: the scene record only
//   -2 to -99        a plain scene: scene record, view list, layer-name block
//                    (-4, -6, -8 and -10 belong to a variant this program
//                    does not read)
//   -100 and below   a scene package: a package whose eight caller bytes are
//                    the kind and 5 (both big-endian), with the thumbnail
//                    members and "data.Z4T", a plain scene file of the same
//                    kind; below -100 its thumbnail is read too
//
// Saving always writes a package of kind -101.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <new>
#include <string_view>

#include "engine/core/CRGlobalM.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "facade/FacadeFiles.h"
#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Memory.h"
#include "view/QView.h"

namespace facade {

namespace {

constexpr const char* kSceneMember = "data.Z4T";

// Kinds of a scene-format variant this program does not read, as a file's
// kind or as the kind of a package's scene member.
bool IsUnreadVariant(int kind) {
  return kind == -4 || kind == -6 || kind == -8 || kind == -10 || kind == -102 || kind == -104;
}

bool IsReadableKind(int kind) { return kind < 0 && !IsUnreadVariant(kind); }

bool ReadFailed(engine::QFile& file) { return EngineFailed() || file.HasReadDamage(); }

std::array<std::uint8_t, 8> PackageCallerBytes(int kind) {
  const auto k = static_cast<std::uint32_t>(kind);
  return {static_cast<std::uint8_t>(k >> 24), static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
          static_cast<std::uint8_t>(k), 0, 0, 0, 5};
}

}  // namespace

namespace detail {

void RemovePastedObjects(engine::MDocObj& scene, int first) {
  // Those the engine clipboard still lists are its to delete.
  const engine::PtrArray& listed = engine::EngGlobalM().objects;
  for (int i = scene.GetChildCount() - 1; i >= first; --i) {
    engine::MObject* object = scene.ChildAt(i);
    scene.RemoveChild(object);
    scene.ForgetAnimatedObject(object);
    bool stillListed = false;
    for (int k = 0; k < listed.count && !stillListed; ++k) stillListed = listed[k] == object;
    if (!stillListed) delete object;
  }
}

}  // namespace detail

// ---- reading ----------------------------------------------------------------------

namespace {

// The kind a scene file begins with.
int LeadingKind(const unsigned char* b) {
  return static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
                                   std::uint32_t{b[3]});
}

// The picture's size, depth and pixels (not the rows' padding) hashed
// (FNV-1a): tells a thumbnail still as read from one drawn anew.
std::uint64_t PixelFingerprint(const platform::Image& picture) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto add = [&hash](const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  };
  const std::int32_t shape[4] = {picture.Width(), picture.Height(), picture.Bpp(), picture.HasAlpha() ? 1 : 0};
  add(reinterpret_cast<const std::uint8_t*>(shape), sizeof shape);
  if (picture.IsNull()) return hash;
  const std::size_t rowBytes = (static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Bpp()) + 7) / 8;
  for (int y = 0; y < picture.Height(); ++y) add(picture.Row(y), rowBytes);
  for (const platform::Bgra& entry : picture.Palette()) {
    const std::uint8_t colour[4] = {entry.b, entry.g, entry.r, entry.a};
    add(colour, sizeof colour);
  }
  return hash;
}

// A scene package's thumbnail, and its scene member as a stream, into `out`.
void UnpackPackage(imaging::ArcPackage& package, UnpackedScene& out) {
  if (out.kind < -100) {
    out.hasThumbnail = true;
    imaging::ArcReadThumbnailStored(package, out.thumbnailText1, out.thumbnailText2, out.thumbnailImage,
                                    &out.thumbnailPictureBytes);
  }
  const imaging::PackageEntry* entry = package.Find(kSceneMember);
  if (entry == nullptr) {
    out.result = kFacadeCannotRead;
    return;
  }
  const int opened = package.ExtractToStream(*entry, imaging::kArcSceneLimit, out.records);
  if (opened < 0) out.result = opened == imaging::kArcNoMemory ? kFacadeFailed : kFacadeCannotRead;
}

}  // namespace

void KxLibR::UnpackScene(std::unique_ptr<platform::FileSource> source, const std::string& path, UnpackedScene& out,
                         std::shared_ptr<imaging::ArcOutputBudget> budget, std::int64_t readAhead) {
  out.result = kFacadeOk;
  out.kind = 0;
  out.records.reset();
  out.hasThumbnail = false;
  out.thumbnailText1 = {};
  out.thumbnailText2 = {};
  out.thumbnailImage.Destroy();
  out.thumbnailPictureBytes.clear();
  try {
    out.path = path;
    platform::File file;
    file.OpenSource(std::move(source), path);
    unsigned char head[4] = {};
    if (file.Peek(head, sizeof head)) out.kind = LeadingKind(head);
    if (!IsReadableKind(out.kind)) {
      out.result = file.StreamRanOutOfMemory() ? kFacadeFailed : kFacadeCannotRead;
      return;
    }
    if (out.kind > -100) {
      out.records = file.ReleaseSource();
    } else {
      imaging::ArcPackage package;
      if (package.OpenStream(file.ReleaseSource(), path) != imaging::kArcOk) {
        out.result = kFacadeCannotRead;
        return;
      }
      if (budget) package.UseBudget(std::move(budget));
      UnpackPackage(package, out);
    }
    if (out.records && readAhead > 0) {
      platform::File records;
      records.OpenSource(std::move(out.records), path);
      records.HasBytesAhead(readAhead);
      out.records = records.ReleaseSource();
    }
  } catch (const std::bad_alloc&) {
    out.records.reset();
    out.result = kFacadeFailed;
  } catch (const platform::FileError&) {
    out.records.reset();
    out.result = kFacadeCannotRead;
  }
}

int KxLibR::ReadSceneFile(const std::string& path, engine::MDocObj& scene, KxLibV& view) {
  UnpackedScene unpacked;
  unpacked.path = path;
  const int opened = detail::GuardedRead([&]() -> int {
    // A plain scene file is read where it lies (its materials may name
    // texture files beside it); a package's member as a stream.
    auto file = std::make_unique<engine::QFile>(path, platform::File::Mode::kRead);
    std::int32_t kind = 0;
    file->ReadInt(kind);
    if (file->HasReadPastEnd() || !IsReadableKind(kind)) return kFacadeCannotRead;
    unpacked.kind = kind;
    if (kind <= -100) {
      file.reset();
      imaging::ArcPackage package;
      if (package.Open(path) != imaging::kArcOk) return kFacadeCannotRead;
      UnpackPackage(package, unpacked);
      return unpacked.result;
    }
    engine::EngContext().formatVersion = kind;
    return ReadRecords(*file, kind, scene, view);
  });
  if (opened < 0 || unpacked.kind > -100) return opened;
  return ReadUnpackedScene(unpacked, scene, view);
}

int KxLibR::ReadUnpackedScene(UnpackedScene& unpacked, engine::MDocObj& scene, KxLibV& view) {
  if (unpacked.result < 0) return unpacked.result;
  if (!unpacked.records) return kFacadeCannotRead;
  return detail::GuardedRead([&]() -> int {
    engine::EngContext().formatVersion = unpacked.kind;
    if (unpacked.hasThumbnail) {
      scene.thumbnailStored1 = std::move(unpacked.thumbnailText1);
      scene.thumbnailStored2 = std::move(unpacked.thumbnailText2);
      scene.thumbnailImage = std::move(unpacked.thumbnailImage);
      scene.thumbnailStoredPicture = std::move(unpacked.thumbnailPictureBytes);
      scene.thumbnailStoredPixels = PixelFingerprint(scene.thumbnailImage);
      scene.thumbnailText1 = scene.thumbnailStored1.text;
      scene.thumbnailText2 = scene.thumbnailStored2.text;
    }
    auto file = std::make_unique<engine::QFile>(std::move(unpacked.records), unpacked.path);
    // A package's member begins with its own kind; a plain file's is the
    // one already read.
    std::int32_t kind = 0;
    file->ReadInt(kind);
    if (file->HasReadPastEnd() || !IsReadableKind(kind)) return file->StreamRanOutOfMemory() ? kFacadeFailed : kFacadeCannotRead;
    const int read = ReadRecords(*file, kind, scene, view);
    // Records cut short because their bytes could not be made for want of
    // memory: no memory, not damage.
    return read < 0 && file->StreamRanOutOfMemory() ? kFacadeFailed : read;
  });
}

namespace {

// What a scene's records become, held by the engine and drawn once: its
// meshes in the element pools, its tables, what its first drawing keeps.
// The standard figure's 3.3 MB of records take 9 MiB read and about 1.2
// MiB more drawn.
constexpr std::int64_t kRoomPerRecordByte = 4;
// A stream's records made ahead of the engine's reading, so that the room
// is asked for what they become before any of it is taken: the standard
// figure's whole, as a page's helpers make them.
constexpr std::int64_t kRecordsAhead = std::int64_t{8} << 20;

// Asks the room, in `room`, for what the records ahead of `file` become;
// false where it has none. A stream's records are made ahead first, in room
// asked for them. Records past those made ahead (a scene larger than that)
// are asked for as the engine takes their memory.
bool AskRoomForRecords(engine::QFile& file, platform::MemoryClaim& room) {
  std::int64_t known = file.BytesKnownAhead();
  if (file.IsStream() && known < kRecordsAhead) {
    if (!room.Ask(static_cast<std::uint64_t>(kRecordsAhead - known))) return false;
    file.HasBytesAhead(kRecordsAhead);
    if (file.StreamRanOutOfMemory()) return false;
    known = file.BytesKnownAhead();
  }
  const std::uint64_t need = KxLibR::RoomToRead(known);
  return need <= room.Untaken() || room.Ask(need - room.Untaken());
}

}  // namespace

std::uint64_t KxLibR::RoomToRead(std::int64_t recordBytes) {
  return static_cast<std::uint64_t>(kRoomPerRecordByte * std::max<std::int64_t>(recordBytes, 0));
}

int KxLibR::ReadRecords(engine::QFile& file, int kind, engine::MDocObj& scene, KxLibV& view) {
  // The engine takes the claim's room as it reads; what it leaves untaken
  // goes back when the scene is read.
  platform::MemoryClaim room;
  if (!readingBack_ && !AskRoomForRecords(file, room)) return kFacadeFailed;
  // A file without views keeps the view, not a depth unit another file gave.
  view.View().ForgetDepthUnitAsRead();
  scene.ReadFrom(file);
  if (ReadFailed(file)) return TakeReadFailure();
  if (kind < -1) {
    view.ReadViewList(file, scene);
    if (ReadFailed(file)) return TakeReadFailure();
    scene.ReadLayerRecords(file);
    if (ReadFailed(file)) return TakeReadFailure();
  }
  TakeReadScene(scene);
  if (EngineFailed()) return TakeReadFailure();
  return kFacadeOk;
}

int KxLibR::Open(const std::string& path) {
  view_->DropTracker();
  scene_.reset();
  return InstallRead([&](engine::MDocObj& fresh) { return ReadSceneFile(path, fresh, *view_); });
}

int KxLibR::PutBackSaved(const std::string& path) {
  int width = 0, height = 0, factor = 0;
  double lineScale = 1.0;
  view_->GetOutputSize(width, height, factor, lineScale);
  auto painted = std::move(paintedColours_);
  readingBack_ = true;
  const int opened = Open(path);
  readingBack_ = false;
  if (opened < 0) return opened;
  paintedColours_ = std::move(painted);
  view_->SetOutputSize(width, height, factor, lineScale);
  return kFacadeOk;
}

int KxLibR::OpenUnpacked(UnpackedScene& unpacked) {
  view_->DropTracker();
  scene_.reset();
  return InstallRead([&](engine::MDocObj& fresh) { return ReadUnpackedScene(unpacked, fresh, *view_); });
}

int KxLibR::InstallRead(const std::function<int(engine::MDocObj&)>& read) {
  try {
    auto fresh = std::make_unique<engine::MDocObj>();
    const int result = read(*fresh);
    if (result < 0) {
      fresh.reset();
      InstallScene(nullptr);
      return result;
    }
    fresh->SetAllLayerFlags(1, 1);
    InstallScene(std::move(fresh));
    return kFacadeOk;
  } catch (const std::bad_alloc&) {
    engine::EngContext().ClearFailure();
    InstallScene(nullptr);
    return kFacadeFailed;
  }
}

int KxLibR::PartsMendedOnOpen() const {
  return scene_ ? scene_->figuresUnboundOnRead + scene_->animationsDroppedOnRead : 0;
}

int KxLibR::ReadMergeSource(const std::string& path, MergeSource& source) {
  if (!scene_) return kFacadeFailed;
  // Reading must not change how the scene renders: what the file's
  // materials say is kept for the merge.
  const bool wasTransparent = hasTransparentMaterial_;
  // Nor the format the engine works in until the merge: the file's goes
  // with the source.
  const int wasVersion = engine::EngContext().formatVersion;
  try {
    source.scene = std::make_unique<engine::MDocObj>();
    int result;
    {
      KxLibV readView(*this, KxLibRendererMode(), view_->Mode());
      result = ReadSceneFile(path, *source.scene, readView);
    }
    source.transparent = hasTransparentMaterial_;
    source.formatVersion = engine::EngContext().formatVersion;
    hasTransparentMaterial_ = wasTransparent;
    engine::EngContext().formatVersion = wasVersion;
    if (result >= 0 && TakeEngineFailure()) result = kFacadeFailed;
    if (result < 0) source.scene.reset();
    return result < 0 ? result : kFacadeOk;
  } catch (const std::bad_alloc&) {
    source.scene.reset();
    engine::EngContext().ClearFailure();
    hasTransparentMaterial_ = wasTransparent;
    engine::EngContext().formatVersion = wasVersion;
    return kFacadeFailed;
  }
}

int KxLibR::MergeFile(const std::string& path) {
  MergeSource source;
  if (const int read = ReadMergeSource(path, source); read < 0) return read;
  return MergeRead(source);
}

namespace {

// Pasting the targets renamed the source's morph paths that are in use
// here (in its step); a source kept for another merge takes its own names
// and targets back, as a fresh reading would have them.
void TakeBackSourceRenames(engine::MDocObj& source) {
  source.SwapMorphTargetBackup();
  source.UndoMorphRenames();
  source.DropMorphTargetBackup();
}

}  // namespace

int KxLibR::MergeRead(MergeSource& source) {
  if (!scene_ || !source.scene) return kFacadeFailed;
  // A failed merge must not change how the scene renders.
  const bool wasTransparent = hasTransparentMaterial_;
  const bool keep = source.uses > 1;
  std::unique_ptr<engine::MDocObj> taken = keep ? nullptr : std::move(source.scene);
  engine::MDocObj& merged = keep ? *source.scene : *taken;
  if (keep) --source.uses;
  engine::EngContext().formatVersion = source.formatVersion;
  try {
    merged.SetAllLayerFlags(1, 1);
    merged.StoreTargetsGlobally();
    if (!EngineFailed()) scene_->PasteMorphTargets(true, &merged);
    lastMergedMorphs_.clear();
    if (!EngineFailed()) {
      engine::PtrArray paths;
      merged.CollectMorphPaths(paths);
      for (int i = 0; i < paths.count; ++i) {
        const std::string morph(static_cast<const char*>(paths[i]));
        const auto same = [&](const MorphPlace& place) { return place.path == morph; };
        if (std::none_of(lastMergedMorphs_.begin(), lastMergedMorphs_.end(), same))
          lastMergedMorphs_.push_back({morph, merged.GetMorphIndex(morph.c_str())});
      }
    }
    if (!EngineFailed()) {
      merged.SelectAll(true);
      merged.CopySelection(!keep);
    }
    if (keep) TakeBackSourceRenames(merged);
    const int firstPasted = scene_->GetChildCount();
    if (!EngineFailed()) {
      const engine::PointRecord atOrigin{0, 0, 0};
      scene_->PasteObjects(&atOrigin, false, true);
    }
    // A paste that failed part way takes back what it added.
    if (EngineFailed()) detail::RemovePastedObjects(*scene_, firstPasted);
    engine::EngGlobalM().Clear();
    taken.reset();
    if (TakeEngineFailure()) return kFacadeFailed;

    scene_->SetModeBytes(0, 0, 0);
    hasTransparentMaterial_ = source.transparent || wasTransparent;
    view_->SetImageValid(false, true);
    return kFacadeOk;
  } catch (const std::bad_alloc&) {
    engine::EngGlobalM().Clear();
    engine::EngContext().ClearFailure();
    hasTransparentMaterial_ = wasTransparent;
    return kFacadeFailed;
  }
}

// ---- writing ------------------------------------------------------------------------

int KxLibR::SaveWithOptions(const std::string& path, int flags, const platform::COLORREF* background,
                            const std::string& sideFileFolder) {
  if (!scene_) return kFacadeCannotWrite;
  const platform::COLORREF kept = view_->GetBackgroundColor();
  if (background != nullptr) view_->SetBackgroundColor(*background);
  const int result = WriteSceneFile(path, flags, *scene_, *view_);
  if (background != nullptr) view_->SetBackgroundColor(kept);
  if (!sideFileFolder.empty() && tempHumanApplied_) WriteMergedListFile(path, sideFileFolder);
  return result;
}

namespace {

// Hands what is written on to a file (a package's member).
class IntoFile final : public platform::FileSink {
 public:
  explicit IntoFile(platform::File& file) : file_(file) {}
  void Take(const void* source, std::size_t n) override { file_.Write(source, n); }

 private:
  platform::File& file_;
};

// The members of a scene's package: its thumbnail, and "data.Z4T", the
// scene's records written into the package as they are made. Texts read
// and unchanged go back as their bytes (without them the package simply
// has no thumbnail), and so does the picture while its pixels are those
// read.
std::vector<imaging::ArcMember> ScenePackageMembers(engine::MDocObj& scene, KxLibV& view) {
  std::vector<imaging::ArcMember> members;
  const bool pictureAsRead = !scene.thumbnailStoredPicture.empty() && !scene.thumbnailImage.IsNull() &&
                             PixelFingerprint(scene.thumbnailImage) == scene.thumbnailStoredPixels;
  imaging::ArcThumbnailMembers(platform::EncodeStoredText(scene.thumbnailText1, &scene.thumbnailStored1),
                               platform::EncodeStoredText(scene.thumbnailText2, &scene.thumbnailStored2),
                               scene.thumbnailImage, pictureAsRead ? &scene.thumbnailStoredPicture : nullptr, members);
  imaging::ArcMember records;
  records.name = kSceneMember;
  records.write = [&scene, &view](platform::File& out) {
    IntoFile into(out);
    engine::QFile member(into, platform::JoinPath(out.GetPath(), kSceneMember));
    member.WriteInt(kScenePackageKind);
    scene.WriteTo(member);
    view.WriteViewList(member, &scene);
    scene.WriteLayerRecords(member);
    member.FlushAndClose();
    if (!EngineFailed()) return imaging::kArcOk;
    // The engine's failure for want of memory is said as such, not as a
    // file that cannot be written.
    return TakeReadFailure() == kFacadeFailed ? imaging::kArcNoMemory : imaging::kArcReadWriteFailed;
  };
  members.push_back(std::move(records));
  return members;
}

int FacadeCodeOfPacking(int packed) {
  if (packed == imaging::kArcRefusedLink) return kFacadeRefusedLink;
  if (packed == imaging::kArcChangedOnDisk) return kFacadeChangedOnDisk;
  if (packed == imaging::kArcNameNotTaken) return kFacadeNameNotTaken;
  if (packed == imaging::kArcDiskFull) return kFacadeDiskFull;
  if (packed == imaging::kArcNoMemory) return kFacadeFailed;
  return packed < 0 ? kFacadeCannotWrite : kFacadeOk;
}

}  // namespace

int KxLibR::WriteScenePackage(const std::function<int(std::vector<imaging::ArcMember>, bool store)>& pack, int flags,
                              engine::MDocObj& scene, KxLibV& view) {
  scene.SelectAll(false);
  engine::EngContext().formatVersion = kScenePackageKind;
  try {
    return FacadeCodeOfPacking(pack(ScenePackageMembers(scene, view), (flags & kSaveCompressed) == 0));
  } catch (const std::bad_alloc&) {
    engine::EngContext().ClearFailure();
    return kFacadeFailed;
  } catch (const platform::FileError& error) {
    engine::EngContext().ClearFailure();
    return FacadeCodeOfPacking(imaging::ArcErrorFromFileException(error));
  } catch (const std::exception&) {
    engine::EngContext().ClearFailure();
    return kFacadeCannotWrite;
  }
}

int KxLibR::WriteSceneFile(const std::string& path, int flags, engine::MDocObj& scene, KxLibV& view) {
  // The package is written into a temporary in the target's folder, which
  // replaces the target only once it is complete.
  return WriteScenePackage(
      [&path](std::vector<imaging::ArcMember> members, bool store) {
        return imaging::ArcPackMembersToFile(path, std::move(members), PackageCallerBytes(kScenePackageKind), store);
      },
      flags, scene, view);
}

int KxLibR::WritePackageInto(platform::File& out, int flags) {
  if (!scene_) return kFacadeCannotWrite;
  return WriteScenePackage(
      [&out](std::vector<imaging::ArcMember> members, bool store) {
        return imaging::ArcWriteMembers(out, std::move(members), PackageCallerBytes(kScenePackageKind), store);
      },
      flags, *scene_, *view_);
}

int KxLibR::SaveSelectionToFile(const std::string& path, int flags) {
  if (!scene_) return kFacadeFailed;
  try {
    scene_->CopySelection(false);
    // Only the targets of morphs the selection's meshes hold go with it
    // (copying stored every target of the scene).
    if (!EngineFailed()) scene_->StoreTargetsGlobally2();
    if (TakeEngineFailure()) {
      engine::EngGlobalM().Clear();
      return kFacadeFailed;
    }
    auto selection = std::make_unique<engine::MDocObj>();
    const engine::PointRecord atOrigin{0, 0, 0};
    selection->PasteObjects(&atOrigin, false, false);
    if (!EngineFailed()) selection->PasteMorphTargets(false, nullptr);
    engine::EngGlobalM().Clear();
    if (TakeEngineFailure()) return kFacadeFailed;
    return WriteSceneFile(path, flags, *selection, *view_);
  } catch (const std::bad_alloc&) {
    engine::EngGlobalM().Clear();
    engine::EngContext().ClearFailure();
    return kFacadeFailed;
  }
}

std::unique_ptr<KxLibR> KxLibR::Duplicate() {
  std::string temporary;
  if (!platform::MakeTempFile("crv", temporary)) return nullptr;
  struct RemoveAtEnd {
    const std::string& path;
    ~RemoveAtEnd() { std::remove(path.c_str()); }
  } removeAtEnd{temporary};
  if (SaveWithOptions(temporary, 0, nullptr, {}) != kFacadeOk) return nullptr;
  try {
    auto copy = std::make_unique<KxLibR>();
    if (copy->Open(temporary) != kFacadeOk) return nullptr;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace facade
