/*
 * Tests that OpenCurlLibrary binds libcurl from a given path, or by its usual names when given
 * null, and that on failure it returns a null handle, no functions and an error naming the reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/http/CurlLibrary.h"
#include "support/TempDir.h"

namespace {

using imaging::CurlLibrary;
using imaging::OpenCurlLibrary;

TEST(CurlLibrary, RefusesWhatIsNotLibcurlWithTheReason) {
  testsupport::TempDir dir;
  const std::string notALibrary = dir / "libcurl.so.4";
  testsupport::WriteText(notALibrary, "not a shared library\n");
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {dir / "missing/libcurl.so.4", "libcurl cannot be loaded"},
      {notALibrary, "libcurl cannot be loaded"},
      // A real library, but not libcurl.
      {"libz.so.1", "lacks curl_global_init"},
  };
  for (const Case& c : cases) {
    // A missing path and a file that is not a library share one message, while libz loads but
    // lacks the symbol.
    CurlLibrary library = OpenCurlLibrary(c.path.c_str());
    EXPECT_EQ(library.handle, nullptr) << c.path;
    EXPECT_NE(library.error.find(c.says), std::string::npos) << c.path << ": " << library.error;
    EXPECT_EQ(library.api.easyInit, nullptr) << c.path;
  }
}

TEST(CurlLibrary, FindsLibcurlByItsUsualNames) {
  ASSERT_NE(imaging::Curl(), nullptr);
  EXPECT_NE(imaging::Curl()->easySetopt, nullptr);
  EXPECT_NE(imaging::Curl()->multiPoll, nullptr);
  // With null it searches the usual names, and it should resolve the same easyInit as the shared
  // Curl() table.
  CurlLibrary library = OpenCurlLibrary(nullptr);
  ASSERT_NE(library.handle, nullptr) << library.error;
  EXPECT_TRUE(library.error.empty());
  EXPECT_EQ(library.api.easyInit, imaging::Curl()->easyInit);
}

}  // namespace
