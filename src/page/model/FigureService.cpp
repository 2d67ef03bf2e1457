#include "page/model/FigureService.h"

#include <algorithm>
#include <vector>

#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "page/base/ResultCodes.h"
#include "page/model/PnGlobal.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "platform/files/File.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"

namespace page {

namespace {

FigureService& Service() {
  static FigureService service;
  return service;
}

}  // namespace

std::unique_ptr<SFig> FigureService::MakeFigureShape(const std::string& path, bool plain, int& result) {
  auto scene = std::make_unique<facade::KxLibR>();
  scene->SetLibraryFolder(PnGlobal::Get().GetDataFolder());
  result = scene->Open(path);
  if (result < 0) {
    result = FigureFileReadCode(result, path);
    return nullptr;
  }
  if (!plain) {
    std::vector<platform::StoredText> listed;
    result = facade::KxLibR::ReadMergedListFile(path, listed);
    if (result < 0) return nullptr;
    // The library files this figure was made of, applied again.
    const std::vector<std::string> files = PnGlobal::Get().ResolveLibraryFiles(listed);
    if (scene->ApplyLibraryFiles(files) < 0) {
      result = kResultPersonFile;
      return nullptr;
    }
  }
  result = kResultOk;
  return std::make_unique<SFig3D>(std::move(scene));
}

int FigureService::ApplyAnimationFile(SObj& object, const std::string& path, int figure,
                                      std::unique_ptr<SAnimStates>& saved) {
  return object.fig ? object.fig->ApplyAnimationFile(path, figure, saved) : kResultCannotApply;
}

int FigureService::RestoreAnimations(SObj& object, int /*figure*/, const SAnimStates& saved) {
  return RestoreAnimState(object, saved);
}

std::unique_ptr<SAnimStates> FigureService::SaveAnimState(SObj& object, int figure) {
  std::unique_ptr<SAnimStates> saved;
  if (!object.fig || object.fig->SaveAnimState(figure, saved) < 0) return nullptr;
  return saved;
}

int FigureService::RestoreAnimState(SObj& object, const SAnimStates& states) {
  return object.fig ? object.fig->RestoreAnimState(states) : kResultCannotApply;
}

int StartFigureService() {
  const int result = facade::KxLibInitEngine();
  if (result < 0) return result;
  PnGlobal::Get().figures = &Service();
  return kResultOk;
}

std::size_t ReadyForFirstFigurePageIfRoom(std::uint64_t availableBytes) {
  // The element pools' chunks of a page of a dozen standard figures or more.
  constexpr std::size_t kPoolBytes = std::size_t{128} << 20;
  // The scenes unpacked side by side (one per worker thread and one more,
  // and the one being read) each hold their package and the records made
  // ahead of their reader in three of the streams' blocks at most; on many
  // threads, past 32 MiB, the rest are mapped as they are needed.
  const std::size_t streamBlocks = std::min<std::size_t>(3 * (static_cast<std::size_t>(platform::WorkerThreads()) + 2), 16);
  // The figures' own tables (skins, rest positions, morphs), which the
  // reader's thread allocates: about 2 MiB a standard figure.
  constexpr std::size_t kHeapBytes = std::size_t{64} << 20;
  // Memory held for later must not push the system towards swapping:
  // where it is short (or cannot be told), nothing is readied.
  const std::uint64_t readied = kPoolBytes + streamBlocks * platform::kStreamBlockBytes + kHeapBytes;
  if (availableBytes / kReadyShareOfAvailable < readied) return 0;
  // Memory readied is memory taken: the room is asked for all of it at
  // once, and each block then takes from what was asked.
  platform::MemoryClaim room;
  if (!room.Ask(readied)) return 0;
  return facade::KxLibReadyForFirstPage(kPoolBytes) + platform::ReadyStreamBlocks(streamBlocks) +
         platform::ReadyMainHeapTop(kHeapBytes);
}

void ReadyForFirstFigurePage() { ReadyForFirstFigurePageIfRoom(platform::AvailableMemory().value_or(0)); }

void StopFigureService() {
  PnGlobal& global = PnGlobal::Get();
  if (global.figures == &Service()) global.figures = nullptr;
  facade::KxLibExitEngine();
}

void SetFigureRendererMode(int mode) { facade::KxLibSetRendererMode(mode); }

}  // namespace page
