// The figure's records. The first byte picks the reader (its value modulo
// 3: 0 an object record holding a figure, as a scene's group holds one; 1 a
// pose file, one pose record; 2 pose additions) and the format version
// (its value divided by 3, even -5, odd -1); the rest is the record.
#include <memory>

#include "FuzzEngine.h"
#include "engine/core/MObject.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/QFile.h"
#include "engine/figure/MAddPose.h"
#include "engine/figure/MPose.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int reader = data[0] % 3;
  const int version = (data[0] / 3) % 2 == 0 ? -5 : -1;
  const std::string path = fuzzsupport::WriteInput(data + 1, size - 1, "figure.bin");
  fuzzsupport::GuardedRead([&] {
    engine::EngContext().formatVersion = version;
    engine::QFile in(path, platform::File::Mode::kRead);
    if (reader == 0) {
      std::unique_ptr<engine::MObject> object(engine::ReadObject(in));
      return object != nullptr && !in.HasReadPastEnd();
    }
    if (reader == 1) {
      engine::MPose pose;
      pose.ReadFrom(in);
      return !in.HasReadPastEnd();
    }
    engine::MAddPose additions;
    additions.ReadFrom(in);
    return !in.HasReadPastEnd();
  });
  return 0;
}
