/*
 * Tests OpenOsMesaLibrary on both outcomes. A path that is missing, a file that is not a shared
 * library, or a real library without OSMesa's entry points gives no handle, no createContextExt,
 * and an error with the case's own reason plus "3D views cannot be drawn". Given nullptr, it finds
 * OSMesa itself, leaves the error empty and fills every api pointer. Close releases whatever
 * handle each case got.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gl/detail/OsMesaApi.h"
#include "support/TempDir.h"

namespace {

using platform::detail::OpenOsMesaLibrary;
using platform::detail::OsMesaLibrary;

// Calls dlclose only on a handle that was opened, then clears it, so a second Close does nothing.
void Close(OsMesaLibrary& library) {
  if (library.handle != nullptr) dlclose(library.handle);
  library.handle = nullptr;
}

TEST(GlLibrary, RefusesWhatIsNotOsMesaWithTheReason) {
  testsupport::TempDir dir;
  const std::string notALibrary = dir.File("libOSMesa.so.8");
  testsupport::WriteText(notALibrary, "not a shared library\n");
  const std::string missing = dir.File("missing/libOSMesa.so.8");
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {missing, "OSMesa cannot be loaded"},
      {notALibrary, "OSMesa cannot be loaded"},
      // A real library, but not OSMesa.
      {"libz.so.1", "lacks OSMesaCreateContextExt"},
  };
  for (Case& c : cases) {
    OsMesaLibrary library = OpenOsMesaLibrary(c.path.c_str());
    EXPECT_EQ(library.handle, nullptr) << c.path;
    EXPECT_NE(library.error.find(c.says), std::string::npos) << c.path << ": " << library.error;
    EXPECT_NE(library.error.find("3D views cannot be drawn"), std::string::npos) << library.error;
    EXPECT_EQ(library.api.createContextExt, nullptr) << c.path;
    // Refused cases expect no handle, but closing anyway keeps a handle that was wrongly opened
    // from staying loaded into the next case.
    Close(library);
  }
}

TEST(GlLibrary, FindsOsMesaByItsUsualNames) {
  OsMesaLibrary library = OpenOsMesaLibrary(nullptr);
  ASSERT_NE(library.handle, nullptr) << library.error;
  EXPECT_TRUE(library.error.empty());
  EXPECT_NE(library.api.createContextExt, nullptr);
  EXPECT_NE(library.api.destroyContext, nullptr);
  EXPECT_NE(library.api.makeCurrent, nullptr);
  EXPECT_NE(library.api.getCurrentContext, nullptr);
  EXPECT_NE(library.api.pixelStore, nullptr);
  Close(library);
}

}  // namespace
