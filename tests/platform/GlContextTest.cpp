#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <thread>

#include "platform/drawing/Dc.h"
#include "platform/gl/GlContext.h"
#include "support/GlTestScene.h"
#include "support/RoomSeen.h"

namespace {

using platform::Bgra;
using platform::GlContext;
using testsupport::DrawTriangleScene;
using testsupport::ExpectTriangleScene;

TEST(GlContext, RendersATriangleIntoMemoryTopRowFirst) {
  GlContext context;
  std::string error;
  ASSERT_TRUE(context.Create(64, 48, &error)) << error;
  EXPECT_NE(glGetString(GL_RENDERER), nullptr);
  DrawTriangleScene(64, 48);
  context.Finish();
  ExpectTriangleScene(context);
}

TEST(GlContext, HasADeepDepthBufferAndReportsViewportLimits) {
  GlContext context;
  ASSERT_TRUE(context.Create(16, 16));
  EXPECT_GE(context.DepthBits(), 24);
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_EQ(bits, context.DepthBits());
  const platform::SIZE dims = context.MaxViewportDims();
  EXPECT_GE(dims.cx, 4096);
  EXPECT_GE(dims.cy, 4096);
}

// A surface made unbound binds nothing until it is made current (then it
// draws as any other), and tells the limits the thread's context read; the
// thread's context is bound at once only the first time it is used.
TEST(GlContext, AnUnboundSurfaceIsBoundOnlyWhenMadeCurrent) {
  GlContext drawing;
  ASSERT_TRUE(drawing.Create(64, 48));
  const std::uint64_t bound = GlContext::CurrentBinding();
  GlContext waiting;
  ASSERT_TRUE(waiting.CreateUnbound(40, 40));
  EXPECT_TRUE(waiting.IsValid());
  EXPECT_EQ(waiting.Width(), 40);
  const platform::SIZE dims = waiting.MaxViewportDims();
  EXPECT_EQ(GlContext::CurrentBinding(), bound) << "nothing was bound";
  EXPECT_EQ(dims, drawing.MaxViewportDims());
  EXPECT_GE(dims.cx, 4096);
  ASSERT_TRUE(waiting.MakeCurrent());
  EXPECT_NE(GlContext::CurrentBinding(), bound);
  DrawTriangleScene(40, 40);
  waiting.Finish();
  ExpectTriangleScene(waiting);

  // On a thread whose context was never bound, the first surface binds it.
  std::uint64_t firstBinding = 0;
  platform::SIZE firstDims{};
  std::thread([&] {
    GlContext first;
    if (!first.CreateUnbound(16, 16)) return;
    firstBinding = GlContext::CurrentBinding();
    firstDims = first.MaxViewportDims();
    GlContext::ReleaseCurrent();
  }).join();
  EXPECT_NE(firstBinding, 0u);
  EXPECT_EQ(firstDims, dims);
}

TEST(GlContext, ResizeRebindsANewBuffer) {
  GlContext context;
  ASSERT_TRUE(context.Create(32, 32));
  ASSERT_TRUE(context.Resize(80, 40));
  EXPECT_EQ(context.Width(), 80);
  EXPECT_EQ(context.Height(), 40);
  DrawTriangleScene(80, 40);
  context.Finish();
  ExpectTriangleScene(context);
  EXPECT_FALSE(context.Resize(0, 40));
  EXPECT_EQ(context.Width(), 80);
}

TEST(GlContext, ContextsKeepTheirOwnBuffers) {
  GlContext first, second;
  ASSERT_TRUE(first.Create(16, 16));
  ASSERT_TRUE(second.Create(16, 16));
  ASSERT_TRUE(first.MakeCurrent());
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  first.Finish();
  ASSERT_TRUE(second.MakeCurrent());
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  second.Finish();
  EXPECT_EQ(first.Pixels().GetBgra(8, 8), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(second.Pixels().GetBgra(8, 8), (Bgra{0, 255, 0, 255}));
}

// Surfaces share one context per thread; each starts from the state of a
// new context and keeps its own while no other surface is bound between.
TEST(GlContext, ASurfaceNeverSeesTheStateAnotherLeft) {
  GlContext first, second;
  ASSERT_TRUE(first.Create(40, 30));
  ASSERT_TRUE(second.Create(24, 16));
  ASSERT_TRUE(first.MakeCurrent());
  glEnable(GL_BLEND);
  glClearColor(1, 0, 0, 1);
  glLineWidth(5);
  glViewport(3, 4, 5, 6);
  glMatrixMode(GL_PROJECTION);
  glTranslated(1, 2, 3);
  glPushAttrib(GL_LINE_BIT);  // left pushed
  glPushMatrix();
  // Bound again alone: its own state stays.
  GlContext::ReleaseCurrent();
  ASSERT_TRUE(first.MakeCurrent());
  EXPECT_TRUE(glIsEnabled(GL_BLEND));

  ASSERT_TRUE(second.MakeCurrent());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat clear[4] = {9, 9, 9, 9}, width = 0;
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.0f);
  EXPECT_EQ(clear[3], 0.0f);
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  GLint viewport[4] = {}, mode = 0, depth = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 24);
  EXPECT_EQ(viewport[3], 16);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  GLdouble projection[16] = {};
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  EXPECT_EQ(projection[12], 0.0);
  // And the first surface, bound after it, starts afresh as well.
  ASSERT_TRUE(first.MakeCurrent());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 40);
  // Drawing still works in both after all of it.
  DrawTriangleScene(40, 30);
  first.Finish();
  ExpectTriangleScene(first);
}

TEST(GlContext, DcDrawsOverTheFinishedFrame) {
  GlContext context;
  ASSERT_TRUE(context.Create(40, 40));
  DrawTriangleScene(40, 40);
  context.Finish();
  platform::Dc dc(context.Pixels());
  dc.FillRect(platform::RECT{0, 30, 10, 40}, platform::MakeRgb(0, 255, 0));
  EXPECT_EQ(context.Pixels().GetBgra(5, 35), (Bgra{0, 255, 0, 255}));
  EXPECT_EQ(context.Pixels().GetBgra(20, 10), testsupport::kGlTriangle);
}

TEST(GlContext, DestroyedOrUncreatedContextsRefuseWork) {
  GlContext context;
  EXPECT_FALSE(context.IsValid());
  EXPECT_FALSE(context.MakeCurrent());
  std::string error;
  EXPECT_FALSE(context.Create(0, 10, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(context.Create(8, 8));
  context.Destroy();
  EXPECT_FALSE(context.IsValid());
  EXPECT_FALSE(context.MakeCurrent());
  EXPECT_EQ(context.MaxViewportDims(), (platform::SIZE{0, 0}));
  EXPECT_TRUE(context.Pixels().IsNull());
}

TEST(GlContext, EveryBindingAndReleaseGetsANewBindingNumber) {
  GlContext first, second;
  ASSERT_TRUE(first.Create(8, 8));
  const std::uint64_t afterCreate = GlContext::CurrentBinding();
  EXPECT_NE(afterCreate, 0u);
  EXPECT_TRUE(GlContext::AnyCurrent());
  ASSERT_TRUE(second.Create(8, 8));
  const std::uint64_t secondBound = GlContext::CurrentBinding();
  EXPECT_NE(secondBound, afterCreate);
  ASSERT_TRUE(second.MakeCurrent());
  EXPECT_NE(GlContext::CurrentBinding(), secondBound) << "binding the same context again is a new binding";
  GlContext::ReleaseCurrent();
  EXPECT_EQ(GlContext::CurrentBinding(), 0u);
  EXPECT_FALSE(GlContext::AnyCurrent());
  ASSERT_TRUE(first.MakeCurrent());
  second.Destroy();
  EXPECT_TRUE(GlContext::AnyCurrent()) << "destroying a context that is not current leaves the current one";
  first.Destroy();
  EXPECT_FALSE(GlContext::AnyCurrent());
  EXPECT_EQ(GlContext::CurrentBinding(), 0u);
}

// The driver's own buffers (its colour and depth) and its context are
// memory too: a binding asks the room for what the driver makes for it,
// nothing for a size it holds buffers of already. The room holds the
// surfaces' own pictures (2 MiB, asked near the end of the room as every
// picture is) but not the driver's buffers of them (4 MiB). Surfaces are
// made on a thread of their own, whose context is not yet made.
TEST(GlContext, ABindingAsksTheRoomForWhatTheDriverMakesForIt) {
  constexpr std::uint64_t kShortRoom = std::uint64_t{3} << 20;
  std::thread([] {
    GlContext held, other;
    {
      const testsupport::RoomSeen shortRoom(kShortRoom);
      EXPECT_FALSE(held.Create(16, 16)) << "the thread's context";
    }
    ASSERT_TRUE(held.Create(1024, 512));
    {
      const testsupport::RoomSeen shortRoom(kShortRoom);
      EXPECT_TRUE(other.Create(1024, 512)) << "buffers of that size are held";
      EXPECT_FALSE(other.Create(512, 1024)) << "buffers of another";
      EXPECT_FALSE(other.IsValid());
      ASSERT_TRUE(held.MakeCurrent()) << "the surface made before";
      DrawTriangleScene(1024, 512);
      held.Finish();
      ExpectTriangleScene(held);
    }
    EXPECT_TRUE(other.Create(512, 1024));
    GlContext::ReleaseCurrent();
  }).join();
}

}  // namespace
