// The scene record with the layer-name block after it. The first byte picks
// the format version the record is read under (the kinds -1, -2, -5 and
// -101: plain scenes old and new, and the scene of a package); the rest is
// the record, then the block, as a scene file holds them around its view
// list.
#include <memory>

#include "FuzzEngine.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr int kVersions[] = {-1, -2, -5, -101};
  const int version = kVersions[data[0] % 4];
  const std::string path = fuzzsupport::WriteInput(data + 1, size - 1, "scene.bin");
  fuzzsupport::GuardedRead([&] {
    engine::EngContext().formatVersion = version;
    engine::QFile in(path, platform::File::Mode::kRead);
    auto scene = std::make_unique<engine::MDocObj>();
    scene->ReadFrom(in);
    if (engine::EngContext().failState != engine::kEngFailNone || in.HasReadPastEnd()) return false;
    if (version < -1) scene->ReadLayerRecords(in);
    return !in.HasReadPastEnd();
  });
  return 0;
}
