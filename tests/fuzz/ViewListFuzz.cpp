// The view list of a scene file (the views with their view records and
// background picture references), read by a read-only figure's view part.
// The first byte picks the format version (its value modulo 3: -2, -5 or
// -101; below -4 the records carry their extension); the rest is the list.
#include "FuzzEngine.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr int kVersions[] = {-2, -5, -101};
  const int version = kVersions[data[0] % 3];
  const std::string path = fuzzsupport::WriteInput(data + 1, size - 1, "views.bin");
  fuzzsupport::GuardedRead([&] {
    engine::EngContext().formatVersion = version;
    facade::KxLibR figure(facade::ViewMode::kReadOnly);
    engine::MDocObj scene;
    engine::QFile in(path, platform::File::Mode::kRead);
    figure.GetView().ReadViewList(in, scene);
    return !in.HasReadPastEnd();
  });
  return 0;
}
