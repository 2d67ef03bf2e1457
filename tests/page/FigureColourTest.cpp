// The colours of a figure's picture on the page: in every style the
// atmosphere bar offers, on screen and at export size, only the colours of
// the scene's materials (lit, toned) and of the outline, and their blends;
// never a marker colour of the body's lines nor the renderer's key. A face
// painted the key's very green stays opaque. A posed figure in the page
// style keeps a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "FigureTestSupport.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"
#include "platform/pictures/ImageCodec.h"
#include "support/GoldenImage.h"

namespace figurecolourtest {

using page::SDoc;
using page::SObj;
using pagetest::AddStandardFigure;
using pagetest::FigurePageTest;
using pagetest::Keep;
using pagetest::ViewOf;

constexpr int kPresetCount = 19;                // the atmosphere bar's styles
constexpr platform::COLORREF kAtmColour = 0xCC6633;  // the bar's colour button

// A colour's hue (degrees) and saturation (1 - smallest byte / largest).
struct Shade {
  double hue;
  double saturation;
};
Shade ShadeOf(int r, int g, int b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi == lo) return {0.0, 0.0};
  const double c = hi - lo;
  double h = hi == r ? std::fmod((g - b) / c + 6.0, 6.0) : hi == g ? (b - r) / c + 2 : (r - g) / c + 4;
  return {60 * h, 1.0 - double(lo) / hi};
}
double HueDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 360 - d);
}

// The colours the figure's scene holds for the picture: its materials, and
// the view's face and line colours when they replace the own ones.
std::vector<Shade> SceneShades(SObj& object) {
  std::vector<Shade> shades;
  engine::MDocObj* scene = pagetest::Figure3DOf(object).GetScene()->GetScene();
  for (int i = 0; engine::MMeshObj* mesh = scene->GetMeshAt(i); ++i)
    for (engine::MShader* shader : mesh->shaders) {
      const engine::PointRecord& c = shader->diffuseColor;
      shades.push_back(ShadeOf(int(c.x * 255), int(c.y * 255), int(c.z * 255)));
    }
  int width = 0, kind = 0, lineMode = 0, faceMode = 0, factor = 0;
  platform::COLORREF line = 0, face = 0;
  ViewOf(object).GetDrawStyle(width, kind, line, face, lineMode, faceMode, factor);
  for (const auto& [mode, colour] : {std::pair{lineMode, line}, std::pair{faceMode, face}})
    if (mode == 0)
      shades.push_back(ShadeOf(platform::GetRValue(colour), platform::GetGValue(colour), platform::GetBValue(colour)));
  return shades;
}

// Pixels (of half cover or more, bright enough for their ratios to count)
// whose colour the scene does not hold. Light scales a material's colour
// and tones darken it, keeping its hue; white light and blends with the
// outline or with white lower the saturation; a blend of colours is never
// more saturated than the most saturated of them. So a pixel is foreign
// when it is clearly more saturated than every scene colour and its hue is
// none of theirs: a marker colour of the body's lines would be. `first`
// tells the first.
int ForeignPixels(const platform::Image& picture, const std::vector<Shade>& scene, std::string* first) {
  double saturation = 0;
  for (const Shade& s : scene) saturation = std::max(saturation, s.saturation);
  int foreign = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::Bgra p = picture.GetBgra(x, y);
      if (p.a < 128 || std::max({p.r, p.g, p.b}) < 64) continue;
      const Shade shade = ShadeOf(p.r, p.g, p.b);
      if (shade.saturation <= saturation + 0.06) continue;
      bool held = false;
      for (const Shade& s : scene) held = held || (s.saturation > 0.2 && HueDistance(s.hue, shade.hue) < 20);
      if (held) continue;
      if (foreign++ == 0)
        *first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") rgba " + std::to_string(p.r) + " " +
                 std::to_string(p.g) + " " + std::to_string(p.b) + " " + std::to_string(p.a);
    }
  return foreign;
}

int OpaquePixels(const platform::Image& picture) {
  int n = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) n += picture.GetBgra(x, y).a == 255 ? 1 : 0;
  return n;
}

// The figure with its left arm turned out and bent, which shows the
// forearms' outlines from the side.
SObj& PosedFigure(SDoc& doc) {
  SObj& object = AddStandardFigure(doc, 200, 200);
  const page::PropSCVal& P = object.placement;
  EXPECT_TRUE(pagetest::PoseABone(object, {P.width * 0.25, P.height * 0.42}, 40, 0));
  return object;
}

TEST_F(FigurePageTest, EveryAtmosphereStyleShowsOnlyTheScenesColours) {
  SDoc doc;
  doc.SetPageSize(400, 400);
  SObj& object = PosedFigure(doc);
  facade::KxLibV& view = ViewOf(object);
  for (int preset = 0; preset < kPresetCount; ++preset) {
    SCOPED_TRACE("style " + std::to_string(preset));
    page::Prop2DVal style = object.props2D;
    style.ApplyStylePreset(preset, kAtmColour);
    object.ApplyProp2D(style, false);
    page::PropLTVal light = object.propsLT;
    light.ApplyStylePreset(preset, 0);
    object.ApplyPropLT(light, false);
    const std::vector<Shade> shades = SceneShades(object);
    const platform::Image* screen = view.GetImage(false);
    ASSERT_NE(screen, nullptr);
    EXPECT_GT(OpaquePixels(*screen), 500) << "the figure shows";
    std::string first;
    EXPECT_EQ(ForeignPixels(*screen, shades, &first), 0) << first;
    if (preset == 0) Keep(*screen, "figure-colours-screen");
    // An export renders four times larger with lines to scale.
    int width = 0, height = 0, factor = 0;
    double lineScale = 1;
    view.GetOutputSize(width, height, factor, lineScale);
    view.SetOutputSize(width * 4, height * 4, factor, 4.0);
    const platform::Image* exported = view.GetImage(false);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(ForeignPixels(*exported, shades, &first), 0) << first;
    if (preset == 0) Keep(*exported, "figure-colours-export");
    view.SetOutputSize(width, height, factor, lineScale);
  }
}

// The renderer keys out pure green: a face painted that green must show as
// the scene's reader shows it, one step off the key.
TEST_F(FigurePageTest, AFigurePaintedTheKeysGreenKeepsItsOpaquePixels) {
  SDoc doc;
  doc.SetPageSize(400, 400);
  SObj& object = AddStandardFigure(doc, 200, 200);
  facade::KxLibR& figure = *pagetest::Figure3DOf(object).GetScene();
  const platform::Image* before = ViewOf(object).GetImage(false);
  ASSERT_NE(before, nullptr);
  const int opaque = OpaquePixels(*before);
  ASSERT_GT(opaque, 1000);
  engine::MDocObj* scene = figure.GetScene();
  int painted = 0;
  for (int i = 0; engine::MMeshObj* mesh = scene->GetMeshAt(i); ++i)
    for (int f = 0; mesh->GetFaceAt(f) != nullptr; ++f, ++painted)
      ASSERT_GE(figure.SetElementColor(i, f, platform::MakeRgb(0, 255, 0)), 0) << i << " " << f;
  ASSERT_GT(painted, 1000);
  const platform::Image* after = ViewOf(object).GetImage(false);
  ASSERT_NE(after, nullptr);
  Keep(*after, "figure-painted-key-green");
  EXPECT_EQ(OpaquePixels(*after), opaque);
  EXPECT_EQ(figure.GetElementColor(1, 0), int(platform::MakeRgb(0, 254, 0))) << "as a reopened scene has it";
}

// The page style whose outlines showed the body's marker colours, on a
// posed figure.
TEST_F(FigurePageTest, APosedFigureInThePageStyleMatchesItsGoldenPicture) {
  SDoc doc;
  doc.SetPageSize(400, 400);
  SObj& object = PosedFigure(doc);
  const platform::Image* picture = ViewOf(object).GetImage(false);
  ASSERT_NE(picture, nullptr);
  Keep(*picture, "figure-posed-page-style");
  const std::string golden = std::string(PENNET_PAGE_TEST_DATA) + "/golden/figure_posed_page_style.png";
  if (std::getenv("PENNET_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::SaveImageFile(*picture, golden, "png"));
    GTEST_SKIP() << "golden image written to " << golden;
  }
  platform::Image expected;
  ASSERT_TRUE(platform::LoadImageFile(golden, expected)) << golden;
  ASSERT_EQ(expected.Width(), picture->Width());
  ASSERT_EQ(expected.Height(), picture->Height());
  EXPECT_LE(testsupport::PixelsOffGolden(*picture, expected), 8);
}

}  // namespace figurecolourtest
