// Built on purpose with Qt (and with it the system's libOpenGL) ahead of the
// platform library on the link line, in a process of its own: OSMesa is
// loaded only when GL is first needed, and GL calls reach it even though
// another library exporting the same gl* names was loaded first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "platform/gl/GlContext.h"
#include "platform/gl/GlLibrary.h"
#include "support/GlTestScene.h"

namespace {

std::string LibraryHolding(void* address) {
  Dl_info info{};
  if (address == nullptr || !dladdr(address, &info) || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

bool OsMesaMapped() {
  void* handle = dlopen("libOSMesa.so.8", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(GlLinkOrder, OsMesaComesOnFirstNeedAndAnswersPastTheSystemLibGL) {
  // The premise: the system's GL library is in the process, as Qt brings it.
  void* systemGl = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(systemGl, nullptr);
  ASSERT_NE(dlsym(systemGl, "glGetString"), nullptr);
  dlclose(systemGl);

  // Asking whether a context is current, or releasing none, loads nothing.
  EXPECT_FALSE(platform::GlContext::AnyCurrent());
  platform::GlContext::ReleaseCurrent();
  EXPECT_FALSE(platform::OsMesaLoaded());
  EXPECT_FALSE(OsMesaMapped());

  // The process's gl* names are the program's own, not the system library's.
  const std::string program = LibraryHolding(reinterpret_cast<void*>(&LibraryHolding));
  EXPECT_EQ(LibraryHolding(dlsym(RTLD_DEFAULT, "glGetString")), program);

  platform::GlContext context;
  std::string error;
  ASSERT_TRUE(context.Create(64, 48, &error)) << error;
  EXPECT_TRUE(platform::OsMesaLoaded());
  EXPECT_TRUE(OsMesaMapped());
  const GLubyte* renderer = glGetString(GL_RENDERER);
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(renderer[0], 0);
  testsupport::DrawTriangleScene(64, 48);
  context.Finish();
  testsupport::ExpectTriangleScene(context);
}

}  // namespace
