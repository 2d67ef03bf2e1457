#pragma once
// Private to src/app: comparing paths as the files they name. Paths are
// the file system's bytes, never decoded: two names that are no UTF-8 stay
// two names.
#include <filesystem>
#include <string>
#include <system_error>

namespace app {

// The path made absolute against the working folder, "." and ".." taken
// out as written ("a/../b" is "b"), links not followed.
inline std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The same file however the path was written ("a/../b", "./b").
inline bool IsSameFile(const std::string& a, const std::string& b) { return AbsolutePath(a) == AbsolutePath(b); }

}  // namespace app
