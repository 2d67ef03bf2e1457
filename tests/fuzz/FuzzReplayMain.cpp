// The main of a fuzz target in the default build: replays the files named
// on the command line, and every file of each folder named, through the
// target once each. A folder that does not exist is skipped (a target may
// have no regression inputs yet). Fails when nothing was replayed, so a
// missing seed corpus does not pass unnoticed. A folder named after
// "--seeds" holds inputs the project's writers made: each must be read
// whole (InputAccepted), else the replay fails.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

// Answers whether the target read the input whole.
bool Replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  std::fflush(stdout);
  fuzzsupport::InputAccepted() = true;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return fuzzsupport::InputAccepted();
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0, refusedSeeds = 0;
  bool seeds = false;
  auto replay = [&](const std::filesystem::path& file) {
    ++replayed;
    if (!Replay(file) && seeds) {
      std::printf("  a seed the reader refuses\n");
      ++refusedSeeds;
    }
  };
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--seeds") {
      seeds = true;
      continue;
    }
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) replay(file);
    } else if (std::filesystem::is_regular_file(path, error)) {
      replay(path);
    }
    seeds = false;
  }
  std::printf("%d inputs replayed, %d seeds refused\n", replayed, refusedSeeds);
  return replayed > 0 && refusedSeeds == 0 ? 0 : 1;
}
