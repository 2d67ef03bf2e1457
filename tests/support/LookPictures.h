#pragma once
// Pictures a test leaves for people to look at (renders, window
// screenshots, a page to open by hand): written only when
// PENNET_TEST_PICTURES names a folder, each group into a folder of its own
// there. Without it nothing is written, so that a test run writes nowhere
// but its own temporary folders.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"

namespace testsupport {

// The folder for the pictures of `group`, made; empty when nobody asked
// for pictures.
inline std::string LookFolder(const std::string& group) {
  const char* root = std::getenv("PENNET_TEST_PICTURES");
  if (root == nullptr || *root == '\0') return {};
  const std::filesystem::path folder = std::filesystem::path(root) / group;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder.string();
}

// Writes the picture as <group>/<name>.png there when pictures were asked
// for. False only when one was asked for and could not be written.
inline bool SaveLookPicture(const platform::Image& picture, const std::string& group, const std::string& name) {
  const std::string folder = LookFolder(group);
  return folder.empty() || platform::SaveImageFile(picture, folder + "/" + name + ".png");
}

}  // namespace testsupport
