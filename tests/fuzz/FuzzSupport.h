#pragma once
// What the fuzz targets share: the entry point libFuzzer calls, and a file
// holding the input for readers that take a path.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzsupport {

// A folder of this process's own for input files: made once, under the
// temporary folder, and gone with the process when it ends normally.
inline const std::string& InputFolder() {
  static const testsupport::TempDir folder;
  return folder.Path();
}

// Whether the last input was read whole. Targets that can tell set it; the
// replay main demands it of the seed corpus, which the project's writers
// made, so a seed the reader refuses is a failure, not a weak start.
inline bool& InputAccepted() {
  static bool accepted = true;
  return accepted;
}

// Writes the input to `name` in the input folder and answers its path.
inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
  const std::string path = InputFolder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  return path;
}

}  // namespace fuzzsupport
