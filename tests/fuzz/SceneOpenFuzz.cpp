// A scene file or scene package opened through the figure facade, shown at
// frame 0, and then merged into the scene it opened, as the page and the
// person composer do. The facade is read-only: it parses and builds the
// scene (views of the view list included) without a GL context, so the
// fuzzer is not held up by one.
#include "FuzzEngine.h"
#include "facade/KxLibR.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::WriteInput(data, size, "scene.Z4T");
  fuzzsupport::GuardedRead([&] {
    facade::KxLibR figure(facade::ViewMode::kReadOnly);
    if (figure.Open(path) != facade::kFacadeOk || figure.SetFrame(0) != facade::kFacadeOk) return false;
    // Merged only when it opened: a merge reads the same bytes the same
    // way, so a file that does not open fails there the same too.
    return figure.MergeFile(path) == facade::kFacadeOk;
  });
  return 0;
}
