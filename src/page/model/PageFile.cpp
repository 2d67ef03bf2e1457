#include "page/model/PageFile.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "facade/KxLibR.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "page/stored/PnFile.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "platform/text/Cp932.h"

namespace page {

void WritePageFolder(const SDoc& doc, const std::string& folder) {
  PnFile out(platform::JoinPath(folder, kPageStreamName), PnFile::Mode::kCreateWrite);
  doc.Write(out);
  out.Close();
}

void ReadPageFolder(SDoc& doc, const std::string& folder) {
  PnFile in(platform::JoinPath(folder, kPageStreamName), PnFile::Mode::kRead);
  doc.Read(in);
}

namespace {

// The package service names a member that does not inflate (or expands
// past the member bound) and a short read by its codec and read-or-write
// codes, whose message speaks of writing; opening a page only reads, so
// they mean a damaged or unreadable file.
int ReadFailureCode(std::int64_t rc) {
  if (rc == imaging::kArcCodecFailed) return kResultDamaged;
  if (rc == imaging::kArcReadWriteFailed) return kResultCannotOpen;
  return static_cast<int>(rc);
}

}  // namespace

int SaveSDoc(const SDoc& doc, const std::string& path, const platform::SaveOptions& options) {
  // The thumbnail and the stream are made in memory first (the stream is
  // small beside what it names); the members the shapes hand over are made
  // straight into the package, a temporary in the page's folder that takes
  // the page's place when it is whole.
  std::vector<imaging::ArcMember> members;
  if (const int rc = imaging::ArcThumbnailMembers(platform::Utf8ToCp932(doc.thumbText1),
                                                  platform::Utf8ToCp932(doc.thumbText2), doc.thumbImage, nullptr,
                                                  members);
      rc < 0)
    return rc;
  try {
    PnFile stream;
    stream.SetMemberWriter([&members](imaging::ArcMember member) { members.push_back(std::move(member)); });
    doc.Write(stream);
    members.push_back(imaging::ArcBytesMember(kPageStreamName, stream.TakeWritten()));
  } catch (const PnFileError& error) {
    return error.Code();
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  return imaging::ArcPackMembersToFile(path, std::move(members), kPageCallerBytes, false, options);
}

namespace {

// Extracts a member into memory, the memory it holds asked for first. A
// scene kept when it cannot be read is handed its packed bytes as they are
// when they do not inflate: the reader keeps them for the next save, and
// the rest of the page opens.
// With `storedSum`, the sum of the stored bytes as read (ExtractWithinRoom).
template <class Bytes>
std::int64_t ExtractMemberBytes(imaging::ArcPackage& package, const imaging::PackageEntry& entry,
                                bool storedIfDamaged, std::int64_t ceiling, Bytes& bytes,
                                std::optional<std::uint32_t>* storedSum = nullptr) {
  std::int64_t read = package.ExtractWithinRoom(entry, bytes, ceiling, storedSum);
  if (read == imaging::kArcCodecFailed && storedIfDamaged && entry.compressed != 0) {
    imaging::PackageEntry stored = entry;
    stored.compressed = 0;
    read = package.ExtractWithinRoom(stored, bytes, ceiling, storedSum);
  }
  return read;
}

}  // namespace

std::optional<PictureMember> TakePictureMember(PnFile& file, const std::string& name) {
  imaging::ArcPackage* package = file.Package();
  PictureMember member;
  if (package == nullptr) {
    std::optional<PnFile::StreamBytes> bytes = file.ReadMember(name, true);
    if (!bytes) return std::nullopt;
    member.storedSize = static_cast<std::int64_t>(bytes->size());
    member.bytes = std::move(bytes);
    return member;
  }
  const imaging::PackageEntry* entry = file.TakePackageMember(name);
  if (entry == nullptr) return std::nullopt;
  member.at = package->Keep(*entry);
  member.storedSize = entry->size;
  // Stored as it is: decoded where it lies, never held whole.
  if (member.at && entry->compressed == 0) return member;
  PnFile::StreamBytes bytes;
  std::optional<std::uint32_t> storedSum;
  const std::int64_t read =
      ExtractMemberBytes(*package, *entry, true, imaging::kArcMemberOutputLimit, bytes, &storedSum);
  if (read == imaging::kArcNoMemory && member.at) {
    member.noRoom = true;
    return member;
  }
  if (read < 0) throw PnFileError(ReadFailureCode(read), "the member " + name + " cannot be extracted");
  // A picture decoded from these bytes is copied back from where they lie
  // only while they are the ones read.
  if (member.at) member.at->SumAsRead(storedSum);
  member.storedSize = static_cast<std::int64_t>(bytes.size());
  member.bytes = std::move(bytes);
  return member;
}

namespace {

// The indices of the scene members the stream may name. A 3D shape's
// record holds the id its member is named after, so a member whose id
// appears nowhere in the stream is one no shape reads; unpacking it ahead
// would cost its time and memory for nothing. (An id may appear by chance
// elsewhere in the stream: that member is then unpacked ahead unused, as a
// shape naming it would have it unpacked.) One pass over the stream.
std::vector<std::size_t> NamedSceneMembers(const std::vector<imaging::PackageEntry>& entries,
                                           std::string_view stream) {
  std::vector<std::pair<std::uint32_t, std::size_t>> ids;  // id, index of the entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (!IsSceneMemberName(name)) continue;
    int id = -1;
    const char* digits = name.data() + 4;
    const char* end = name.data() + name.size() - 5;
    if (std::from_chars(digits, end, id).ptr != end || id < 0) continue;
    // Only the name a shape of that id asks for ("data007_.Z4T" is none).
    if (platform::SameNameNoCase(name, SceneMemberName(id))) ids.emplace_back(static_cast<std::uint32_t>(id), i);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<bool> named(ids.size(), false);
  std::size_t left = ids.size();
  for (std::size_t at = 0; left > 0 && at + 4 <= stream.size(); ++at) {
    const auto* b = reinterpret_cast<const unsigned char*>(stream.data() + at);
    const std::uint32_t value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                std::uint32_t{b[3]} << 24;
    if (value < ids.front().first || value > ids.back().first) continue;
    for (auto it = std::lower_bound(ids.begin(), ids.end(), std::make_pair(value, std::size_t{0}));
         it != ids.end() && it->first == value; ++it) {
      const auto k = static_cast<std::size_t>(it - ids.begin());
      if (!named[k]) named[k] = true, --left;
    }
  }
  std::vector<std::size_t> indices;
  for (std::size_t k = 0; k < ids.size(); ++k)
    if (named[k]) indices.push_back(ids[k].second);
  std::sort(indices.begin(), indices.end());
  return indices;
}

// The page's scene members the stream names, extracted and unpacked on kept
// threads while the calling thread reads the stream: the reader takes each
// scene as it comes to it (unpacking it itself when no thread has begun it)
// and reads it into the engine, which only the calling thread touches. The
// helpers keep at most one scene more ahead than there are threads, so
// that few are held in memory at a time.
class ScenesAhead {
 public:
  ScenesAhead(const std::string& path, const imaging::ArcPackage& package, std::string_view stream)
      : path_(path), package_(package), indices_(NamedSceneMembers(package.Entries(), stream)) {
    scenes_.resize(indices_.size());
    states_.assign(indices_.size(), State::kWaiting);
  }

  // Runs `read` on the calling thread with kept threads unpacking beside
  // it. The reader stays outside any parallel part, so that what it draws
  // meanwhile uses every free thread; the helpers never wait for it.
  void ReadWhileUnpacking(const std::function<void()>& read) {
    platform::Helpers helpers(platform::WorkerThreads() - 1, [this] { UnpackAhead(); });
    helpers_ = &helpers;
    SetReader(true, false);
    // Whatever way the reading ends, the helpers stop.
    struct Ends {
      ScenesAhead& scenes;
      ~Ends() {
        scenes.SetReader(false, true);
        scenes.helpers_ = nullptr;
      }
    } ends{*this};
    for (int i = 0; i < platform::WorkerThreads() - 1; ++i) helpers.Wake();
    read();
  }

  // The scene member of that name (found as the package finds it), once.
  std::unique_ptr<SceneMemberAhead> Take(const std::string& name) {
    const imaging::PackageEntry* entry = package_.Find(name);
    if (entry == nullptr) return nullptr;
    const auto index = static_cast<std::size_t>(entry - package_.Entries().data());
    const auto at = std::lower_bound(indices_.begin(), indices_.end(), index);
    if (at == indices_.end() || *at != index) return nullptr;
    const auto k = static_cast<std::size_t>(at - indices_.begin());
    std::unique_lock<std::mutex> lock(mutex_);
    if (states_[k] == State::kTaken) return nullptr;
    while (states_[k] != State::kReady) {
      // While a worker unpacks this one, the reader unpacks the next one
      // no one has begun rather than wait.
      const std::size_t next = states_[k] == State::kWaiting ? k : FirstWaiting();
      if (next == states_.size() || (next != k && inFlight_ > ahead_)) {
        changed_.wait(lock);
        continue;
      }
      // Records are made ahead where the room has them; without, the
      // reader's own scene is unpacked bare (its records made as it reads
      // them) and another waits.
      platform::MemoryClaim room;
      const bool roomAhead =
          room.Ask(kReadAhead) && (next == k || platform::HasRoomFor(facade::KxLibR::RoomToRead(kReadAhead)));
      if (next != k && !roomAhead) {
        changed_.wait(lock);
        continue;
      }
      UnpackOne(next, lock, roomAhead ? kReadAhead : 0);
    }
    states_[k] = State::kTaken;
    --inFlight_;
    changed_.notify_all();
    // Room for one more ahead.
    if (helpers_ != nullptr) helpers_->Wake();
    return std::move(scenes_[k]);
  }

 private:
  enum class State { kWaiting, kUnpacking, kReady, kTaken };

  void SetReader(bool running, bool done) {
    const std::lock_guard<std::mutex> lock(mutex_);
    readerRunning_ = running;
    readerDone_ = done;
    changed_.notify_all();
  }

  // A helper's part: the next scenes no one has begun, in the package's
  // order, while fewer than `ahead_` wait for the reader. Without room it
  // ends; the reader wakes a helper when it takes a scene.
  void UnpackAhead() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (readerDone_ || !readerRunning_) return;
      const std::size_t k = FirstWaiting();
      if (k == states_.size() || inFlight_ >= ahead_) return;
      // A scene made ahead holds its records until the reader takes it:
      // only where the room has them, and beside them what the reader
      // takes reading a scene.
      platform::MemoryClaim room;
      if (!room.Ask(kReadAhead) || !platform::HasRoomFor(facade::KxLibR::RoomToRead(kReadAhead))) return;
      UnpackOne(k, lock, kReadAhead);
    }
  }

  std::size_t FirstWaiting() const {
    return static_cast<std::size_t>(std::find(states_.begin(), states_.end(), State::kWaiting) - states_.begin());
  }

  // Unpacks the k-th scene with the lock let go meanwhile.
  void UnpackOne(std::size_t k, std::unique_lock<std::mutex>& lock, std::int64_t readAhead) {
    states_[k] = State::kUnpacking;
    ++inFlight_;
    lock.unlock();
    std::unique_ptr<SceneMemberAhead> scene = Unpack(path_, package_, indices_[k], readAhead);
    lock.lock();
    scenes_[k] = std::move(scene);
    states_[k] = State::kReady;
    changed_.notify_all();
  }

  // On any thread: its own view of the package (a file's position is not
  // shared) under the package's budget, no engine state. The scene's
  // records come as its reader asks for them; the first `readAhead` bytes
  // of them are made here, beside the reader. Null when it fails for want
  // of memory: the shape then cannot be made.
  static std::unique_ptr<SceneMemberAhead> Unpack(const std::string& path, const imaging::ArcPackage& opened,
                                                  std::size_t index, std::int64_t readAhead) noexcept {
    try {
      const imaging::PackageEntry& entry = opened.Entries()[index];
      auto ahead = std::make_unique<SceneMemberAhead>();
      const std::shared_ptr<imaging::ArcOutputBudget> budget = opened.Budget();
      ahead->storedBytes = [path, entry, budget] {
        imaging::ArcPackage package;
        std::int64_t read = package.Open(path);
        package.UseBudget(budget);
        std::string bytes;
        if (read == imaging::kArcOk) read = ExtractMemberBytes(package, entry, true, imaging::kArcSceneLimit, bytes);
        if (read < 0) throw PnFileError(ReadFailureCode(read), "the member " + entry.name + " cannot be extracted");
        return bytes;
      };
      imaging::ArcPackage package;
      std::int64_t read = package.Open(path);
      package.UseBudget(budget);
      std::unique_ptr<platform::FileSource> member;
      if (read == imaging::kArcOk) read = package.ExtractToStream(entry, imaging::kArcSceneLimit, member);
      if (read < 0) {
        ahead->code = ReadFailureCode(read);
        return ahead;
      }
      facade::KxLibR::UnpackScene(std::move(member), platform::JoinPath(path, entry.name), ahead->scene, budget,
                                  readAhead);
      return ahead;
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  // What a helper makes of a scene's records ahead of the reader: a scene
  // of the standard figure whole, so that the reader finds it ready, while
  // bytes past a scene's records cost little.
  static constexpr std::int64_t kReadAhead = std::int64_t{8} << 20;

  std::string path_;
  const imaging::ArcPackage& package_;
  std::vector<std::size_t> indices_;  // of the scene members among the package's entries
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<SceneMemberAhead>> scenes_;
  std::vector<State> states_;
  // One more than the threads: while the reader unpacks a scene itself, a
  // worker that finished the one before it still has room for the next.
  const std::size_t ahead_ = static_cast<std::size_t>(platform::WorkerThreads()) + 1;
  std::size_t inFlight_ = 0;  // begun or ready, not yet taken
  bool readerRunning_ = false, readerDone_ = false;
  platform::Helpers* helpers_ = nullptr;  // while the reader runs
};

}  // namespace

int LoadSDoc(SDoc& doc, const std::string& path, std::string* notice, const PageShown& shown) {
  // Taken first: a file changed while it is read then reads as changed.
  std::optional<platform::FileAccess> access;
  const std::optional<platform::FileStamp> stamp = platform::StampOfFile(path, &access);
  const std::optional<platform::FolderStamp> folder = platform::StampOfFolderHolding(path);
  std::string title, description;
  platform::Image thumbnail;
  imaging::ArcPackage package;
  // A file that opens but holds no sound package (damaged, or some other
  // file under a page's name) is damaged; -9 is for a file that cannot be
  // opened at all.
  if (const int rc = package.Open(path); rc < 0) return package.IsUnsound() ? kResultDamaged : ReadFailureCode(rc);
  // Thumbnails only decorate the page: a damaged one is left out (what was
  // read of the others stays), and the next save writes a new one.
  {
    platform::StoredText stored1, stored2;
    imaging::ArcReadThumbnailStored(package, stored1, stored2, thumbnail);
    title = std::move(stored1.text);
    description = std::move(stored2.text);
  }
  const imaging::PackageEntry* stream = package.Find(kPageStreamName);
  if (!stream) return kResultCannotOpen;
  // Every member is read in memory, each once, under the page's budget:
  // the stream, the scenes (unpacked ahead by the helpers) and the
  // pictures.
  try {
    // Unpacked into bytes left as they come: only what the stream holds is
    // written, once.
    PnFile::StreamBytes streamBytes;
    if (const std::int64_t read = ExtractMemberBytes(package, *stream, false, imaging::kArcPageStreamLimit, streamBytes);
        read < 0)
      throw PnFileError(ReadFailureCode(read), "the page stream cannot be extracted");
    ScenesAhead scenes(path, package, imaging::ViewOf(streamBytes));
    PnFile in(std::move(streamBytes), platform::JoinPath(platform::FolderOf(path), kPageStreamName));
    in.SetPackage(&package);
    in.SetMemberReader([&](const std::string& name, bool storedIfDamaged) -> std::optional<PnFile::StreamBytes> {
      const imaging::PackageEntry* entry = package.Find(name);
      if (!entry) return std::nullopt;
      PnFile::StreamBytes bytes;
      if (const std::int64_t read =
              ExtractMemberBytes(package, *entry, storedIfDamaged, imaging::kArcMemberOutputLimit, bytes);
          read < 0)
        throw PnFileError(ReadFailureCode(read), "the member " + name + " cannot be extracted");
      return bytes;
    });
    in.SetSceneTaker([&](const std::string& name) { return scenes.Take(name); });
    scenes.ReadWhileUnpacking([&] { doc.Read(in, shown); });
  } catch (const PnFileError& error) {
    // What a page refused for want of memory had taken is given back to the
    // system, not kept for the next page: the room had none.
    if (error.Code() == kResultNoMemory) platform::GiveKeptMemoryBack();
    return error.Code();
  } catch (const std::bad_alloc&) {
    platform::GiveKeptMemoryBack();
    return kResultNoMemory;
  }
  doc.thumbText1 = std::move(title);
  doc.thumbText2 = std::move(description);
  doc.thumbImage = std::move(thumbnail);
  doc.fileOnDisk = stamp;
  doc.accessOnDisk = access;
  doc.folderOnDisk = folder;
  if (notice) *notice = KeptShapesNotice(doc);
  return 0;
}

std::string KeptShapesNotice(const SDoc& doc) {
  bool damaged = doc.HeldValuesOnRead(), noRoom = false;
  std::set<int, std::greater<>> bounds;  // each bound passed said once, -51 first
  for (const auto& object : doc.Objects()) {
    if (const auto* figure = dynamic_cast<const SFig3D*>(object->fig.get()))
      damaged = damaged || figure->IsKeptAsStored() || figure->WasMendedOnRead();
    if (const auto* picture = dynamic_cast<const SFigPic*>(object->fig.get())) {
      damaged = damaged || picture->KeptAsStored() == SFigPic::Kept::kDamaged;
      if (picture->PastBoundCode() != 0) bounds.insert(picture->PastBoundCode());
      noRoom = noRoom || picture->KeptAsStored() == SFigPic::Kept::kNoRoom;
    }
  }
  damaged = damaged || doc.valuesRefusedOnRead > 0;
  std::string notice = damaged ? ErrorMessageOfCode(kResultDamagedData) : std::string();
  const auto say = [&notice](int code) { notice += (notice.empty() ? "" : "\n") + ErrorMessageOfCode(code); };
  for (const int bound : bounds) say(bound);
  if (noRoom) say(kResultNoMemory);
  return notice;
}

}  // namespace page
