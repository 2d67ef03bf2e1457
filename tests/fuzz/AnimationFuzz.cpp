// Animations. The first byte picks the reader (its value modulo 3); the
// rest is what it reads:
//   0  the animation-list record of a scene (format -101), read into a scene
//      of the grid, the small figure's group and a plain group, then shown
//      at two frames;
//   1  an animation member ("anim.Z4E": one track block), read and applied
//      to the selected figure group as an animation file is, then shown;
//   2  an animation file (the package holding that member) through the
//      facade.
#include <algorithm>
#include <memory>

#include "FuzzEngine.h"
#include "FuzzScenes.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "facade/FacadeResult.h"
#include "facade/KxLibAnim.h"

namespace {

bool Failed() { return engine::EngContext().failState != engine::kEngFailNone; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int reader = data[0] % 3;
  const std::string path = fuzzsupport::WriteInput(data + 1, size - 1, reader == 2 ? "anim.z4e" : "anim.bin");
  fuzzsupport::GuardedRead([&] {
    engine::EngContext().formatVersion = -101;
    if (reader == 2) {
      facade::KxLibAnim holder;
      return holder.LoadAnimFile(path) == facade::kFacadeOk;
    }
    std::unique_ptr<engine::MDocObj> scene = fuzzscenes::MakeChainScene();
    if (!scene) return false;
    engine::QFile in(path, platform::File::Mode::kRead);
    if (reader == 0) {
      const std::int64_t limit = in.BytesLeft();
      scene->ReadAnimList(in, static_cast<int>(std::min<std::int64_t>(limit, 1 << 30)));
    } else {
      scene->SelectAll(false);
      scene->ChildAt(1)->Select(true);
      if (scene->LoadAnimation(in, false) != 0) return false;
    }
    if (Failed() || in.HasReadPastEnd()) return false;
    for (const int frame : {0, 7}) {
      scene->ShowFrame(frame, nullptr);
      if (Failed()) return false;
    }
    return true;
  });
  return 0;
}
