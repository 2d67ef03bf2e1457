// A process in which OSMesa cannot be loaded (the environment names a
// library that does not exist): GL contexts are refused with the reason and
// stray gl* calls do nothing, where they would otherwise crash.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <string>

#include "platform/gl/GlContext.h"
#include "platform/gl/GlLibrary.h"

namespace {

constexpr char kMissingLibrary[] = "/nonexistent-pennet-test/libOSMesa.so.8";

class GlWithoutOsMesa : public testing::Test {
 protected:
  // Before the first GL need of the process, which loads OSMesa once.
  void SetUp() override { setenv("PENNET_OSMESA_LIBRARY", kMissingLibrary, 1); }
};

TEST_F(GlWithoutOsMesa, ContextsAreRefusedWithTheReason) {
  platform::GlContext context;
  std::string error;
  EXPECT_FALSE(context.Create(32, 32, &error));
  EXPECT_NE(error.find("OSMesa cannot be loaded"), std::string::npos) << error;
  EXPECT_NE(error.find(kMissingLibrary), std::string::npos) << error;
  EXPECT_FALSE(context.IsValid());
  EXPECT_FALSE(context.MakeCurrent());
  EXPECT_FALSE(context.Resize(16, 16));
  context.Finish();
  EXPECT_EQ(context.MaxViewportDims().cx, 0);
  EXPECT_FALSE(platform::GlContext::AnyCurrent());
  platform::GlContext::ReleaseCurrent();

  // Asked again, the answer stays the same.
  std::string again;
  EXPECT_FALSE(platform::LoadOsMesa(&again));
  EXPECT_EQ(again, error);
  EXPECT_FALSE(platform::OsMesaLoaded());
  platform::GlContext work;
  platform::GlContext::MakeWorkSurfaces(true);
  EXPECT_FALSE(work.Create(8, 8));
  platform::GlContext::MakeWorkSurfaces(false);
}

TEST_F(GlWithoutOsMesa, GlCallsDoNothing) {
  EXPECT_EQ(glGetString(GL_RENDERER), nullptr);
  GLint dims[2] = {-7, -7};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  EXPECT_EQ(dims[0], -7);
  EXPECT_EQ(glIsList(1), GL_FALSE);
  EXPECT_EQ(glGenLists(1), 0u);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glVertex3f(0, 0, 0);
  glEnd();
  glFinish();
  EXPECT_FALSE(platform::OsMesaLoaded());
}

}  // namespace
