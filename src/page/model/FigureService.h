#pragma once
// The page's 3D side on the figure facade: it starts and stops the 3D
// engine, makes 3D shapes from scene files of the material library and
// hands pose and animation files to the shapes. The program installs it in
// PnGlobal::figures at start-up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "page/model/FigureFacade.h"

namespace page {

class FigureService : public FigureFacade {
 public:
  std::unique_ptr<SFig> MakeFigureShape(const std::string& path, bool plain, int& result) override;
  int ApplyAnimationFile(SObj& object, const std::string& path, int figure,
                         std::unique_ptr<SAnimStates>& saved) override;
  int RestoreAnimations(SObj& object, int figure, const SAnimStates& saved) override;
  std::unique_ptr<SAnimStates> SaveAnimState(SObj& object, int figure) override;
  int RestoreAnimState(SObj& object, const SAnimStates& states) override;
};

// Starts the engine's process-wide services and installs the service in
// PnGlobal::figures. 0, or a negative result code.
int StartFigureService();
// Readies, on a worker thread while no page is open yet, what the first
// page of figures would otherwise pay for as it is read (the engine's
// memory for its meshes, the blocks its scenes are unpacked into). Safe
// beside anything else the program does.
void ReadyForFirstFigurePage();
// The same with `availableBytes` the memory the program may take: nothing
// is readied unless that is at least kReadyShareOfAvailable times what
// would be, and the room every allocation asks holds all of it
// (platform::MemoryClaim). Answers the bytes readied.
constexpr std::uint64_t kReadyShareOfAvailable = 8;
std::size_t ReadyForFirstFigurePageIfRoom(std::uint64_t availableBytes);
// Takes the service out of PnGlobal and stops the engine. Every 3D shape
// must be gone by then (pages, undo stacks and the copy buffer).
void StopFigureService();
// The renderer choice of the preferences, for every figure made later.
void SetFigureRendererMode(int mode);

}  // namespace page
