/*
 * Helpers for page tests of 3D figures. A fixture points temporary files at /dev/shm when it is
 * writable and starts the figure service, tearing both down in reverse order. Free functions
 * insert the standard figure, draw a page as an export, keep pictures, list leftover temporary
 * files and count differing pixels. PoseABone reads the bone lines from the figure's facade view,
 * then calls the object's pose-drag methods in order: begin, four drags, end, finish.
 */
#include "FigureTestSupport.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/model/FigureService.h"
#include "page/model/PnGlobal.h"
#include "page/model/SObj.h"
#include "page/tracks/STrackFactory.h"
#include "page/view/SView.h"
#include "platform/gl/GlContext.h"
#include "platform/pictures/ImageCodec.h"
#include "support/FigureFiles.h"
#include "support/LeftBehind.h"
#include "support/LookPictures.h"

namespace pagetest {

std::unique_ptr<testsupport::ScopedEnv> TempInMemory() {
  // Null when /dev/shm is not writable, so temporary files go wherever TMPDIR already points.
  if (::access("/dev/shm", W_OK) != 0) return nullptr;
  return std::make_unique<testsupport::ScopedEnv>("TMPDIR", "/dev/shm");
}

void FigurePageTest::SetUp() {
  memoryTemp_ = TempInMemory();
  fatal_ = std::make_unique<FatalThrows>();
  StartFigures();
}

void FigurePageTest::TearDown() {
  StopFigures();
  fatal_.reset();
  memoryTemp_.reset();
}

void StartFigures() { ASSERT_EQ(page::StartFigureService(), 0); }

void StopFigures() {
  // The copy buffer may still hold 3D shapes, so it is emptied before the service stops.
  page::PnGlobal::Get().ClearCopyBuffer();
  page::StopFigureService();
  platform::GlContext::ReleaseCurrent();
}

page::SObj& AddStandardFigure(page::SDoc& doc, double x, double y) {
  int result = 0;
  std::unique_ptr<page::SObj> object =
      page::SDoc::MakeFigureObjectFromFile(testsupport::StandardFigureFile(), {x, y}, result, false);
  EXPECT_EQ(result, 0);
  // EXPECT_EQ only records a failure, and a reference cannot be returned without an object, so a
  // missing object throws.
  if (!object) throw std::runtime_error("the standard figure cannot be opened");
  // The reference is taken before the move because the page owns the object from AddObject on.
  page::SObj& added = *object;
  doc.AddObject(std::move(object), -1, -1);
  return added;
}

platform::Image DrawPage(page::SDoc& doc) {
  page::SView view;
  const int rc = view.Draw(nullptr, doc, {0, 0, doc.GetPageWidth(), doc.GetPageHeight()}, page::kDrawExport);
  EXPECT_EQ(rc, 0);
  return view.image;
}

void Keep(const platform::Image& image, const std::string& name) {
  EXPECT_TRUE(testsupport::SaveLookPicture(image, "test-images", name)) << name;
}

std::string LeftBehind(const std::string& temporaryFolder) {
  std::string names;
  for (const std::string& path : testsupport::LeftBehind(temporaryFolder))
    if (std::filesystem::is_regular_file(path) || std::filesystem::path(path).filename().string().rfind("crv", 0) == 0)
      names += path + "\n";
  return names;
}

page::SFig3D& Figure3DOf(page::SObj& object) { return dynamic_cast<page::SFig3D&>(*object.fig); }

facade::KxLibV& ViewOf(page::SObj& object) { return Figure3DOf(object).GetScene()->GetView(); }

bool PoseABone(page::SObj& object, page::SPoint towards, double dx, double dy, int tool) {
  std::vector<platform::POINT> points;
  std::vector<int> kinds;
  ViewOf(object).GetOutlineLines(points, kinds);
  // A point a third of the way along the bone whose middle is nearest to
  // `towards` (the rotation tool twists a bone taken at its middle).
  page::SPoint best;
  double nearest = std::numeric_limits<double>::max();
  // Points come in pairs, one pair per line, so kinds is indexed by i / 2.
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    if (kinds[i / 2] != 0) continue;  // bones only, not their markers
    const page::SPoint a(points[i].x, points[i].y), b(points[i + 1].x, points[i + 1].y);
    const page::SPoint grip = a + (b - a) * 0.3;
    const double distance = ((a + b) * 0.5).Distance(towards);
    // Only grips the tool answers with a hit code of 3 or above count.
    if (object.HitTestPose(grip, tool) >= 3 && distance < nearest) {
      nearest = distance;
      best = grip;
    }
  }
  // The distance is unchanged only when no bone could be gripped.
  if (nearest == std::numeric_limits<double>::max()) return false;
  if (object.BeginPoseDrag(best, tool) < 0) return false;
  // The drag goes in four equal steps; with dx = 40 the offsets are 10, 20, 30 and 40, and the
  // release lands on the full offset.
  for (int step = 1; step <= 4; ++step) object.DragPose(best + page::SPoint(dx * step / 4, dy * step / 4));
  object.EndPoseDrag(best + page::SPoint(dx, dy));
  object.FinishPoseDrag();
  return true;
}

int PixelsDiffering(const platform::Image& a, const platform::Image& b) {
  // Different sizes answer int max, so any bound on differing pixels fails.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return std::numeric_limits<int>::max();
  int differing = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) differing += a.GetBgra(x, y) == b.GetBgra(x, y) ? 0 : 1;
  return differing;
}

}  // namespace pagetest
