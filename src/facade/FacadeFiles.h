#pragma once
// Private to the facade: what its file operations share.
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "engine/core/EngError.h"
#include "engine/core/EngRuntime.h"
#include "facade/FacadeResult.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"

namespace engine {
class MDocObj;
}

namespace facade::detail {

// The vertex group marking where items attach to a figure: every mesh an
// item brings carries a morph whose path holds it.
inline constexpr const char* kItemVertexGroup = "/tamarik/tool/";

// Takes out the objects a failed paste or merge left in the scene from the
// child index `first` on, and deletes them.
void RemovePastedObjects(engine::MDocObj& scene, int first);

// A temporary folder (made by the archive) that goes when the operation
// ends, whatever the way.
struct ScopedFolder {
  std::string path;
  ScopedFolder() = default;
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;
  ~ScopedFolder() {
    if (!path.empty()) imaging::ArcDeleteFolder(path);
  }
};

// Extracts the one member a reader needs (its name compared ignoring case)
// into a new temporary folder and answers its path; the package's other
// members are never expanded, and the member stops at the archive's bound.
// Nothing when the package or the member cannot be read; `diskFull` (when
// given) is set when the temporary folder has no room for it.
inline std::optional<std::string> UnpackMember(const std::string& package, const char* member, ScopedFolder& folder,
                                               bool* diskFull = nullptr) {
  imaging::ArcPackage archive;
  if (archive.Open(package) != imaging::kArcOk) return std::nullopt;
  const imaging::PackageEntry* entry = archive.Find(member);
  if (entry == nullptr) return std::nullopt;
  int result = imaging::ArcCreateTempFolder(folder.path);
  std::string target;
  if (result == imaging::kArcOk) {
    target = platform::JoinPath(folder.path, member);
    const std::int64_t written = archive.Extract(*entry, target);
    result = written < 0 ? static_cast<int>(written) : imaging::kArcOk;
  }
  if (diskFull != nullptr) *diskFull = result == imaging::kArcDiskFull;
  if (result != imaging::kArcOk) return std::nullopt;
  return target;
}

// Runs a file read and turns what it throws into the facade's codes: out of
// memory (std::bad_alloc, or the engine's EngError for it) -1, a file that
// cannot be opened or read -9. The engine failure state is left clear.
template <class Read>
int GuardedRead(Read read) {
  try {
    return read();
  } catch (const engine::EngError& error) {
    engine::EngContext().ClearFailure();
    return error.Reason() == engine::kEngReasonOutOfMemory ? kFacadeFailed : kFacadeCannotRead;
  } catch (const std::bad_alloc&) {
    engine::EngContext().ClearFailure();
    return kFacadeFailed;
  } catch (const std::exception&) {
    return TakeReadFailure();
  }
}

}  // namespace facade::detail
