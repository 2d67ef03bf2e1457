// The OpenGL renderer and the view's draw-style settings: drawing modes,
// materials and their texture names, constant-width lines, display lists,
// culling, override materials and line scales.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/RgbaImageRecord.h"
#include "engine/image/OsUtilImage.h"
#include "view/QImpGL.h"
#include "view/ViewTestSupport.h"

namespace {

using engine::MatrixRecord;
using engine::PointRecord;
using platform::RECT;
using view::QImpGL;
using view::QView;

// Fixture for every test here: SetUp builds a fresh 64 × 64 QView and makes it current, so the gl
// queries in each test read that view's context. TearDown drops the view before the base fixture
// tears down, the reverse of SetUp.
class RendererTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    view_ = std::make_unique<QView>(RECT{0, 0, 64, 64});
    view_->MakeCurrent(true);
  }
  void TearDown() override {
    view_.reset();
    ViewTest::TearDown();
  }
  QImpGL& Gl() { return view_->Renderer(); }
  static bool Enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }
  static int PolygonModes() {
    // Zeroed first, so a query that writes nothing yields 0 and fails any comparison against a
    // real mode.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // Packs the front and back modes into one int so a single EXPECT_EQ checks both. GL_LINE is
    // 0x1B01 (6913), so two line modes give 69136913, which still fits in an int.
    return modes[0] * 10000 + modes[1];
  }
  // A 2 × 2 texture of one colour.
  static void GiveTexture(engine::MShader& material) {
    engine::RgbaImageRecord image;
    image.width = image.height = 2;
    // Sixteen bytes hold 2 × 2 pixels of four channels each. The buffer lives only until
    // GiveTexture returns.
    unsigned char pixels[16];
    for (int i = 0; i < 16; ++i) pixels[i] = 200;
    image.pixels = pixels;
    material.SetTexture(image);
  }
  std::unique_ptr<QView> view_;
};

// Mode 4 draws lines with culling and no lighting. Mode 0 fills with lighting, both lights and
// depth testing, and no culling. A repeated mode 3 restores only lighting.
TEST_F(RendererTest, DrawingModesSetTheirStatesAndRepeatsOnlyTurnLightingOff) {
  Gl().SetDrawingMode(4);
  EXPECT_EQ(PolygonModes(), GL_LINE * 10000 + GL_LINE);
  EXPECT_TRUE(Enabled(GL_CULL_FACE));
  EXPECT_FALSE(Enabled(GL_LIGHTING));
  Gl().SetDrawingMode(0);
  EXPECT_EQ(PolygonModes(), GL_FILL * 10000 + GL_FILL);
  EXPECT_TRUE(Enabled(GL_LIGHTING));
  EXPECT_TRUE(Enabled(GL_LIGHT0));
  EXPECT_TRUE(Enabled(GL_LIGHT1));
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_FALSE(Enabled(GL_CULL_FACE));

  Gl().SetDrawingMode(3);
  EXPECT_FALSE(Enabled(GL_DEPTH_TEST));
  // Switched on behind the renderer's back, to show which states a repeat of mode 3 sets again.
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  Gl().SetDrawingMode(3);
  EXPECT_FALSE(Enabled(GL_LIGHTING)) << "a repeated mode 3 turns lighting off again";
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST)) << "and nothing else";
}

TEST_F(RendererTest, MaterialsSetColoursBlendingAndTextures) {
  engine::MShader material;
  material.diffuseColor = {0.2, 0.4, 0.6};
  material.specular = 0.5;
  material.opacity = 0.5;
  glDisable(GL_BLEND);
  Gl().SetMaterial(&material, nullptr, false, nullptr);
  float diffuse[4], specular[4], shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  // The back face is queried here, so the specular colour reaches both faces.
  glGetMaterialfv(GL_BACK, GL_SPECULAR, specular);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_NEAR(diffuse[1], 0.4, 1e-6);
  EXPECT_NEAR(diffuse[3], 0.5, 1e-6);
  EXPECT_NEAR(specular[0], 0.5, 1e-6);
  // A specular value of 0.5 gives a shininess of 25.
  EXPECT_NEAR(shininess, 25.0, 1e-4);
  EXPECT_TRUE(Enabled(GL_BLEND)) << "opacity below 1 blends";
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));

  GiveTexture(material);
  Gl().SetMaterial(&material, nullptr, true, nullptr);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  // With a texture bound, the diffuse colour turns white so the texture is not tinted, while alpha
  // keeps the opacity.
  EXPECT_EQ(diffuse[0], 1.0f) << "the texture shows its own colours";
  EXPECT_NEAR(diffuse[3], 0.5, 1e-6) << "the opacity stays";
  EXPECT_TRUE(Enabled(GL_TEXTURE_2D));

  material.sphereMap = 1;
  Gl().SetMaterial(&material, nullptr, true, nullptr);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  // With sphereMap set, the material's own red channel of 0.2 stays in place of the white.
  EXPECT_NEAR(diffuse[0], 0.2, 1e-6) << "a sphere map keeps the colour";
}

TEST_F(RendererTest, TextureNamesAreKeptOnlyWithNamedTextureObjects) {
  engine::MShader material, sameImage;
  GiveTexture(material);
  Gl().SetMaterial(&material, nullptr, true, nullptr);
  EXPECT_EQ(Gl().TextureCount(), 0u) << "named texture objects are off by default";

  // prefs_ comes from the base fixture. Only with namedTextures on does SetMaterial record a
  // texture object per material.
  prefs_.namedTextures = 1;
  Gl().SetMaterial(&material, nullptr, true, nullptr);
  ASSERT_EQ(Gl().TextureCount(), 1u);
  const unsigned name = Gl().LookupTexture(&material);
  EXPECT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  Gl().SetMaterial(&material, nullptr, true, nullptr);
  EXPECT_EQ(Gl().TextureCount(), 1u) << "the recorded name is bound again, not recorded twice";

  // The same picture as the material before: nothing is bound.
  sameImage.texture = material.texture;
  // The second argument is the previous material. Because its texture matches, no new name is
  // recorded and the count stays at 1.
  Gl().SetMaterial(&sameImage, &material, true, nullptr);
  EXPECT_EQ(Gl().TextureCount(), 1u);
  // Clearing the copied texture leaves material as the only holder of it when both go out of
  // scope.
  sameImage.texture = engine::RgbaImageRecord{};

  Gl().DeleteTextures();
  EXPECT_EQ(Gl().TextureCount(), 0u);
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(RendererTest, LineWidthsBelowOnePixelDrawOnePixelWide) {
  // Widths below one pixel are raised to 1, so 0.5 reads back as 1.0, while 3.0 passes through
  // unchanged.
  Gl().SetLineWidth(0.5f);
  float width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  Gl().SetLineWidth(3.0f);
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 3.0f);
}

TEST_F(RendererTest, ConstantWidthScalesFollowTheProjection) {
  view_->SetViewport(RECT{0, 0, 64, 64}, true);
  MatrixRecord m;
  view_->GetProjectionMatrix(m);
  PointRecord eye, target;
  view_->GetEyeAndTarget(eye, target);
  PointRecord direction;
  double scales[2] = {-1, -1};
  const PointRecord up{0, 1, 0};
  // Behind the eye: that end has no scale.
  const double behind[6] = {target.x, target.y, target.z, 2 * eye.x - target.x, 2 * eye.y - target.y,
                            2 * eye.z - target.z};
  Gl().ProjectWidthScale(&m, behind, &up, scales, &direction, view_.get());
  EXPECT_GT(scales[0], 0.0);
  // Only the end in front of the eye gets a positive scale; the end behind it gets 0.
  EXPECT_EQ(scales[1], 0.0);
  // A segment of a twentieth of a pixel is too short to draw.
  const double pixel = view_->WorldPerPixel();
  const double tiny[6] = {target.x, target.y, target.z, target.x + 0.05 * pixel, target.y, target.z};
  // A segment 0.05 pixels long makes the call return false. The 20-pixel one below returns true,
  // with a direction of unit length in screen x and y.
  EXPECT_FALSE(Gl().ProjectWidthScale(&m, tiny, &up, scales, &direction, view_.get()));
  const double longer[6] = {target.x, target.y, target.z, target.x + 20 * pixel, target.y, target.z};
  EXPECT_TRUE(Gl().ProjectWidthScale(&m, longer, &up, scales, &direction, view_.get()));
  EXPECT_NEAR(std::hypot(direction.x, direction.y), 1.0, 1e-12);
}

TEST_F(RendererTest, TheViewKeepsOneDisplayList) {
  EXPECT_TRUE(Gl().IsDisplayListMissing(view_.get()));
  Gl().BeginDisplayList(view_.get());
  Gl().DrawAxes(0);
  Gl().EndDisplayList();
  const unsigned first = view_->GetDisplayList();
  EXPECT_FALSE(Gl().IsDisplayListMissing(view_.get()));
  Gl().BeginDisplayList(view_.get());
  Gl().EndDisplayList();
  // Passes either when the first list is deleted or when its name was reused for the new list.
  EXPECT_FALSE(glIsList(first) && first != view_->GetDisplayList()) << "the previous list is deleted";
  // Invalidating the cache makes the display list count as missing again.
  view_->InvalidateCache();
  EXPECT_TRUE(Gl().IsDisplayListMissing(view_.get()));
}

TEST_F(RendererTest, CullingFollowsTheSwitchTheFaceOrderAndTheMirror) {
  struct Case {
    bool cull, flipped, mirrored;
    int expected;  // 0 none, 1 back, 2 front
  };
  // With culling on, either a flipped face order or a mirror moves culling from back to front
  // faces, and the two together cancel.
  for (const Case& c : {Case{false, false, false, 0}, Case{true, false, false, 1}, Case{true, false, true, 2},
                        Case{true, true, false, 2}, Case{true, true, true, 1}}) {
    view_->SetCullFaces(c.cull);
    view_->SetFaceOrderFlipped(c.flipped);
    view_->ApplyCullMode(c.mirrored);
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    // Maps the gl state onto the table's code: 0 for culling off, 1 for back faces, 2 for front
    // faces.
    const int actual = !Enabled(GL_CULL_FACE) ? 0 : face == GL_BACK ? 1 : 2;
    EXPECT_EQ(actual, c.expected) << c.cull << c.flipped << c.mirrored;
  }
}

TEST_F(RendererTest, DrawModesChooseTheRendererModeAndTheOverrideMaterial) {
  for (int mode : {0, 1, 2, 3, 6, 9}) {
    view_->SetDrawMode(mode);
    view_->ApplyDrawingMode();
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // Of the modes listed, only mode 0 draws polygons as lines.
    EXPECT_EQ(modes[0], mode == 0 ? GL_LINE : GL_FILL) << mode;
  }
  view_->SetDrawMode(2);
  EXPECT_EQ(view_->GetOverrideMaterial(), nullptr);
  view_->SetDrawMode(1);
  engine::MShader* grey = view_->GetOverrideMaterial();
  // Mode 1 hands out one shared default grey material, with a diffuse blue of 0.7 and no specular.
  ASSERT_EQ(grey, QView::GetDefaultGreyMaterial());
  EXPECT_EQ(grey->diffuseColor.z, 0.7);
  EXPECT_EQ(grey->specular, 0.0);
  view_->SetFaceColorOverride(true);
  // Face colour 0x0000FF comes out as diffuse red 1.0, so the lowest byte is read as red.
  view_->SetFaceColor(0x0000FF);
  engine::MShader* face = view_->GetOverrideMaterial();
  ASSERT_EQ(face, view_->GetOverrideShader());
  EXPECT_EQ(face->diffuseColor.x, 1.0);
  EXPECT_EQ(face->diffuseColor.y, 0.0);
  EXPECT_EQ(face->diffuseColor.z, 0.0);
}

TEST_F(RendererTest, LineScalesFollowSupersamplingUnlessKeptUnscaled) {
  struct Case {
    int factor, recordSpare;
    double lineScale, scale;
    int scaleInt;
  };
  // Worked cases: factor 3 with no spare gives scale 4.5 (1.5 × 3) and 3; a spare of 1 keeps 1.5
  // and gives 1; factor 0 leaves 2.0 and gives 2.
  for (const Case& c : {Case{3, 0, 1.5, 4.5, 3}, Case{3, 1, 1.5, 1.5, 1}, Case{0, 0, 2.0, 2.0, 2}}) {
    view_->SetSamplingFactor(c.factor);
    view_->SetRecordSpare(c.recordSpare);
    view_->SetLineScale(c.lineScale);
    double scale = 0;
    int scaleInt = 0;
    view_->ComputeLineScales(scale, scaleInt);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(scaleInt, c.scaleInt);
  }
}

TEST_F(RendererTest, GridValuesComeFromTheScenesFloorGrid) {
  auto scene = viewtest::MakeScene();
  view_->SetGridDivisor(5);
  // With a divisor of 5, the scene's floor grid of 100 gives cells of 100 / 50 = 2.
  EXPECT_DOUBLE_EQ(view_->GetGridCellSize(scene.get()), 100.0 / (5 * 10));
  view_->TakeGridColor(scene.get());
  double colour[3];
  view_->GetGridColor(colour);
  EXPECT_GT(colour[1], 0.0);
  int record[11], background[3], value = -1;
  // Defaults as checked: record[0] is 2, record[10] is 200, background blue is 255, and the value
  // is 0.
  QView::GetDefaultDisplaySettings(record, background, value);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[10], 200);
  EXPECT_EQ(background[2], 255);
  EXPECT_EQ(value, 0);
}

TEST_F(RendererTest, TheGuideRunsOneGridCellAlongTheViewOrTheLight) {
  auto scene = viewtest::MakeScene();
  const double cell = view_->GetGridCellSize(scene.get());  // 100 / (5 x 10)
  ASSERT_DOUBLE_EQ(cell, 2.0);
  view_->SetTarget({1, 2, 3});
  view_->SetDistance(50.0);
  PointRecord start, end, eye, target;
  // In the default guide mode, the segment starts at the eye and runs one cell along the view
  // axis.
  view_->GetGuideSegment(scene.get(), start, end);
  view_->GetEyeAndTarget(eye, target);
  EXPECT_NEAR(start.x, eye.x, 1e-12);
  EXPECT_NEAR(std::hypot(end.x - start.x, end.y - start.y, end.z - start.z), cell, 1e-9);
  PointRecord axis;
  view_->SetAxisViewMarker(0);
  view_->GetViewAxis(axis);
  EXPECT_NEAR((end.x - start.x) / cell, axis.x, 1e-9);

  // Mode 1 also starts at the camera and is also one cell long.
  view_->SetGuideMode(1);
  view_->GetGuideSegment(scene.get(), start, end);
  EXPECT_NEAR(std::hypot(end.x - start.x, end.y - start.y, end.z - start.z), cell, 1e-9);
  EXPECT_NEAR(start.x, eye.x, 1e-9) << "from the camera";

  view_->SetGuideMode(0);
  view_->SetViewPreset(2);  // an axis view from the front: along z
  view_->SetAxisCode(3);
  // Preset 2 with axis code 3 puts the segment on the z axis, from z 0 to z = cell with x at 0.
  view_->GetGuideSegment(scene.get(), start, end);
  EXPECT_EQ(start.z, 0.0);
  EXPECT_EQ(end.z, cell);
  EXPECT_EQ(end.x, 0.0);
}

TEST_F(RendererTest, DeferredEntriesKeepTheMirrorPassTheyWereMadeIn) {
  engine::MGroupObj object;
  int face = 0;
  // The position of the pointer argument decides whether it is stored as face or as element.
  view_->AddOverlayLine3(&object, &face, nullptr, 0.0);
  // Each entry records the mirror pass that is current when it is added. The flag is reset right
  // after, so later state is unaffected.
  prefs_.mirrorPass = 1;
  view_->AddOverlayLine3(&object, nullptr, &face, 0.0);
  prefs_.mirrorPass = 0;
  ASSERT_EQ(view_->GetOverlayLines3().size(), 2u);
  EXPECT_EQ(view_->GetOverlayLines3()[0].mirrored, 0);
  EXPECT_EQ(view_->GetOverlayLines3()[0].face, &face);
  EXPECT_EQ(view_->GetOverlayLines3()[1].mirrored, 1);
  EXPECT_EQ(view_->GetOverlayLines3()[1].element, &face);
  // Even with false, the clear leaves no entries.
  view_->ClearOverlayLines3(false);
  EXPECT_TRUE(view_->GetOverlayLines3().empty()) << "this renderer never keeps them";
}

TEST_F(RendererTest, MarkerPointsAreDrawnInTheMarkerColour) {
  double colour[3];
  view_->GetMarkerColor(colour);
  // The marker colour's red channel is 229 out of 255.
  EXPECT_NEAR(colour[0] * 255, 229, 1e-9);
  view_->SetViewport(RECT{0, 0, 64, 64}, true);
  engine::GlClear();
  engine::MatrixRecord m;
  view_->GetProjectionMatrix(m);
  PointRecord eye, target, screen;
  view_->GetEyeAndTarget(eye, target);
  view_->ProjectPoint(target, screen);
  // With lighting and depth testing off, the marker is neither shaded nor hidden, so its pixel
  // shows the marker colour itself.
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  view_->DrawMarkerPoint(target, 0.0);
  view_->FinishRendering();
  // The projected target is truncated to a whole pixel before being read back.
  const platform::Bgra p = view_->GetContext()->Pixels().GetBgra(static_cast<int>(screen.x), static_cast<int>(screen.y));
  EXPECT_EQ(p.r, 229);
  EXPECT_EQ(p.g, 25);
}

// Quads, triangles and lines with their colours and line widths between
// BeginBatch and EndBatch draw the very pixels they draw one by one (depth
// tested against each other), the first one before any SetColor in the
// colour current before, and leave the last colour set current.
TEST_F(RendererTest, QuadsTrianglesAndLinesOfABatchDrawWhatTheyDrawOneByOne) {
  const float back[4][3] = {{-0.9f, -0.9f, 0.5f}, {0.8f, -0.7f, 0.5f}, {0.7f, 0.8f, 0.5f}, {-0.8f, 0.7f, 0.5f}};
  const float slope[4][3] = {{-0.95f, 0.2f, 0.9f}, {0.9f, 0.1f, -0.2f}, {0.92f, 0.25f, 0.7f}, {-0.9f, 0.3f, -0.4f}};
  const float join[3][3] = {{-0.6f, -0.8f, 0.8f}, {0.7f, 0.5f, -0.8f}, {-0.3f, 0.9f, 0.1f}};
  const float line[2][3] = {{-0.95f, -0.5f, 0.0f}, {0.95f, 0.6f, 0.0f}};
  const float wide[2][3] = {{-0.95f, 0.55f, 0.0f}, {0.95f, -0.45f, 0.0f}};
  // Each run resets the viewport, the matrices, the clear colour and the depth state, so the
  // batched and unbatched runs start from equal state.
  const auto draw = [&](bool batched) {
    view_->SetViewport(RECT{0, 0, 64, 64}, true);
    // With identity matrices, the vertices are clip coordinates in −1…1 and their z is the depth.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Set before BeginBatch, this checks that the first quad uses the colour current before the
    // batch.
    Gl().SetColor(0.2f, 0.4f, 0.9f);
    if (batched) Gl().BeginBatch();
    Gl().DrawQuad(back[0], back[1], back[2], back[3]);
    Gl().SetColor(0.6f, 0.3f, 0.1f);
    Gl().DrawQuad(slope[0], slope[1], slope[2], slope[3]);
    Gl().SetColor(0.5f, 0.5f, 0.0f);
    Gl().DrawTriangle(join[0], join[1], join[2]);
    Gl().SetColor(0.1f, 0.7f, 0.3f);
    Gl().DrawLine(line[0], line[1]);
    // A line at another width: each keeps the width it was drawn under.
    Gl().SetLineWidth(5.0f);
    Gl().SetColor(0.8f, 0.1f, 0.6f);
    Gl().DrawLine(wide[0], wide[1]);
    Gl().SetLineWidth(1.0f);
    // Nothing is drawn in this last colour. It checks that the final SetColor is the one left
    // current after EndBatch.
    Gl().SetColor(0.25f, 0.5f, 0.75f);  // nothing drawn in it
    if (batched) Gl().EndBatch();
    float current[4] = {};
    // Read before FinishRendering, so the colour comes from the drawing calls alone.
    glGetFloatv(GL_CURRENT_COLOR, current);
    view_->FinishRendering();
    std::vector<platform::Bgra> pixels;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) pixels.push_back(view_->GetContext()->Pixels().GetBgra(x, y));
    return std::make_pair(pixels, std::vector<float>(current, current + 4));
  };
  const auto [alone, aloneColour] = draw(false);
  const auto [together, togetherColour] = draw(true);
  std::vector<platform::Bgra> shown;
  // Collects the distinct non-white colours. Five means each of the five primitives shows
  // somewhere.
  for (const platform::Bgra p : alone)
    if (!(p == platform::Bgra{255, 255, 255, 255}) && std::find(shown.begin(), shown.end(), p) == shown.end())
      shown.push_back(p);
  EXPECT_EQ(shown.size(), 5u) << "every primitive shows";
  int different = 0;
  // Counts the pixels that differ between the two runs; any nonzero count fails.
  for (std::size_t i = 0; i < alone.size(); ++i) different += alone[i] == together[i] ? 0 : 1;
  EXPECT_EQ(different, 0);
  EXPECT_EQ(aloneColour, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(togetherColour, aloneColour);
}

TEST_F(RendererTest, ReadbackBuffersFollowTheirSize) {
  // A negative size still returns true, but allocates no bytes.
  EXPECT_TRUE(view_->AllocReadbackImage(-1, 0));
  EXPECT_EQ(view_->GetReadbackBytes(), nullptr);
  ASSERT_TRUE(view_->AllocReadbackImage(8, 4));
  EXPECT_NE(view_->GetReadbackBytes(), nullptr);
  EXPECT_EQ(view_->GetReadbackImage().Width(), 8);
  view_->FreeReadbackImage();
  EXPECT_TRUE(view_->GetReadbackImage().IsNull());
}

TEST_F(RendererTest, MakingAViewWithoutAContextCurrentIsRefused) {
  QView other(RECT{0, 0, 10, 10});
  other.DestroyContext();
  // Marks the fatal report MakeCurrent raises on a view without a context as expected, while the
  // call throws std::runtime_error.
  testsupport::ExpectFatal expected;
  EXPECT_THROW(other.MakeCurrent(true), std::runtime_error);
}

}  // namespace
