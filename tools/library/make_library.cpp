// Makes the sample material library "Kordex_Lib" at build time from the
// program's own writers: speech balloons and panel layouts as page files
// (with their thumbnails), pictures drawn by the page renderer, the
// standard figure in its person styles, its poses, animations,
// expressions and hand shapes (with the hands items bring), props
// and scenery (LibraryFigures), and the library's text files (index,
// keyword and short-cut files, Shift-JIS with CR LF line ends).
// Usage: make_library <output folder>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LibraryFigures.h"
#include "facade/KxLibEngine.h"

#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/model/SObj.h"
#include "page/view/PageProperties.h"
#include "page/view/SView.h"
#include "platform/files/TempFiles.h"
#include "platform/process/HeadlessApplication.h"
#include "platform/text/Cp932.h"

namespace {

namespace fs = std::filesystem;

// One figure to place, filled in by position as {fig, x, y, w, h, fill, lineWidth, flags}: x and y
// are the top-left corner in page units, fill defaults to white, and flags of 0 leave the new
// object's own flags as they are.
struct Shape {
  std::unique_ptr<page::SFig> fig;
  double x, y, w, h;
  platform::COLORREF fill = 0xFFFFFF;
  int lineWidth = 2;
  unsigned flags = 0;
};

// Moves the figure into a new object, places and styles it, and hands it to the page. The returned
// reference points at the object the page now holds. A parentId of -1 is the default used by every
// caller here.
page::SObj& Add(page::SDoc& doc, Shape shape, int parentId = -1) {
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::move(shape.fig), false);
  object->parentId = parentId;
  page::PropSCVal place;
  // Placed by its top-left corner; the placement holds the centre.
  place.x = shape.x + shape.w / 2, place.y = shape.y + shape.h / 2, place.width = shape.w, place.height = shape.h;
  // Example: the round balloon's oval at 20,20 sized 260 x 150 gets its centre at 150,95.
  object->ApplyPropSC(place, false);
  page::Prop2DVal look;
  look.fillColor = shape.fill;
  look.lineWidth = shape.lineWidth;
  // Only the fill and line width are applied; the mask keeps the object's other look settings as
  // they were.
  look.mask = page::Prop2DVal::kFillColor | page::Prop2DVal::kLineWidth;
  object->ApplyProp2D(look, true);
  if (shape.flags != 0) object->SetFlagsAll(shape.flags);
  // The reference is taken before the move, because after it the unique_ptr no longer holds the
  // object.
  page::SObj& added = *object;
  doc.AddObject(std::move(object), -1, -1);
  return added;
}

// The points are given in the polygon's own coordinates. Where it lands and how large it is comes
// from the Shape passed to Add.
std::unique_ptr<page::SFig> Polygon(std::vector<page::SPoint> points) {
  auto poly = std::make_unique<page::SFigPoly>();
  poly->SetNormalizedPoints(points);
  return poly;
}

// Starts from the text figure's current settings, so everything except the text and the size of 14
// stays as the figure had it.
std::unique_ptr<page::SFig> Text(const std::string& text) {
  auto fig = std::make_unique<page::SFigText>();
  page::STextSettings settings = fig->GetSettings();
  settings.text = text;
  settings.size = 14;
  fig->ApplySettings(settings);
  return fig;
}

std::unique_ptr<page::SDoc> NewPage(int width, int height) {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(width, height);
  return doc;
}

// A failed thumbnail does not stop the save; the page is then written without one. Only a negative
// result from SaveSDoc counts as failure, and it is reported on stderr.
bool SavePage(page::SDoc& doc, const fs::path& path, const std::string& title) {
  page::SView view;
  platform::Image thumbnail;
  if (page::MakePageThumbnail(view, doc, thumbnail) == 0) doc.thumbImage = std::move(thumbnail);
  doc.thumbText1 = title;
  const int rc = page::SaveSDoc(doc, path.string());
  if (rc < 0) std::fprintf(stderr, "make_library: cannot write %s (%d)\n", path.c_str(), rc);
  return rc >= 0;
}

bool SavePicture(page::SDoc& doc, const fs::path& path) {
  page::SView view;
  // Draws at 140 x 140, the same size as the 140-square pages MakePictures builds.
  const int rc = view.ExportPageImage(doc, 140, 140, 72, path.string());
  if (rc < 0) std::fprintf(stderr, "make_library: cannot draw %s (%d)\n", path.c_str(), rc);
  return rc >= 0;
}

// Each line is converted to CP932 and ended with CR LF. If any line cannot be converted, nothing
// is written and the function answers false without a message. An empty line becomes a bare CR LF,
// which the keyword file uses to separate its blocks.
bool WriteSjis(const fs::path& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    const std::optional<std::string> encoded = platform::Utf8ToCp932(line);
    if (!encoded) return false;
    bytes += *encoded + "\r\n";
  }
  return platform::WriteFileSafely(path.string(), bytes);
}

// ---- the materials ---------------------------------------------------------------

bool MakeBalloons(const fs::path& folder) {
  // Uses &= rather than returning early, so every balloon is attempted even after one fails. The
  // result is false if any of them failed.
  bool ok = true;
  {
    auto doc = NewPage(300, 220);
    Add(*doc, {Polygon({{0, 0}, {30, 0}, {0, 50}}), 70, 140, 40, 60});
    Add(*doc, {std::make_unique<page::SFigOval>(), 20, 20, 260, 150});
    // The text is given a line width of 0, unlike the outlined shapes, which keep the default
    // width of 2.
    Add(*doc, {Text("セリフ"), 110, 80, 90, 30, 0xFFFFFF, 0});
    ok &= SavePage(*doc, folder / "丸い吹き出し.z4g", "丸い吹き出し");
  }
  {
    auto doc = NewPage(300, 220);
    Add(*doc, {Polygon({{0, 0}, {26, 0}, {40, 50}}), 180, 150, 40, 50});
    Add(*doc, {std::make_unique<page::SFigRect>(), 20, 20, 260, 140});
    Add(*doc, {Text("セリフ"), 110, 75, 90, 30, 0xFFFFFF, 0});
    ok &= SavePage(*doc, folder / "四角い吹き出し.z4g", "四角い吹き出し");
  }
  {
    auto doc = NewPage(300, 240);
    // Two small ovals, growing in size as they near the body, form the thought balloon's trail.
    Add(*doc, {std::make_unique<page::SFigOval>(), 60, 200, 18, 14});
    Add(*doc, {std::make_unique<page::SFigOval>(), 80, 175, 28, 22});
    Add(*doc, {std::make_unique<page::SFigOval>(), 20, 20, 260, 150});
    Add(*doc, {Text("うーん"), 110, 80, 90, 30, 0xFFFFFF, 0});
    ok &= SavePage(*doc, folder / "考える吹き出し.z4g", "考える吹き出し");
  }
  {
    // The shout: a star-shaped outline.
    std::vector<page::SPoint> star;
    // 24 points spaced 15 degrees (π/12) apart, alternating between full radius and 0.72 of it,
    // give 12 spikes. For example, i=0 gives (260,90) and i=1 lies at 15 degrees on the inner
    // radius. The points span 0..260 by 0..180, the same size as the shape's box.
    for (int i = 0; i < 24; ++i) {
      const double angle = i * 3.14159265358979 / 12;
      const double r = i % 2 == 0 ? 1.0 : 0.72;
      star.push_back({130 + 130 * r * std::cos(angle), 90 + 90 * r * std::sin(angle)});
    }
    auto doc = NewPage(300, 220);
    Add(*doc, {Polygon(star), 20, 20, 260, 180});
    Add(*doc, {Text("ドーン！"), 105, 95, 100, 30, 0xFFFFFF, 0});
    ok &= SavePage(*doc, folder / "叫びの吹き出し.z4g", "叫びの吹き出し");
  }
  return ok;
}

bool MakePanelLayouts(const fs::path& folder) {
  // Each panel is flagged as both a container and a frame.
  constexpr unsigned kFrame = page::kObjContainer | page::kObjFrame;
  bool ok = true;
  const struct {
    const char* name;
    int rows;
    int columns;
  } layouts[] = {{"2コマ", 2, 1}, {"4コマ", 4, 1}, {"6コマ", 3, 2}};
  // A comic page's proportions (1 : 1.41) at the height of a new page
  // (500 x 500), so a layout dropped on a new page lies on it whole: a block
  // of 300 x 440 inside margins of 30, the rows wider apart than the panels
  // of a row, as on a printed comic page.
  constexpr int kWidth = 354, kHeight = 500;
  constexpr double kMarginX = 27, kMarginY = 30, kRowGap = 12, kColumnGap = 8;
  for (const auto& layout : layouts) {
    auto doc = NewPage(kWidth, kHeight);
    // Example for 6コマ (3 rows, 2 columns): w = (354 - 54 - 8) / 2 = 146 and h = (500 - 60 - 24) /
    // 3 ≈ 138.7. For 4コマ: w = 300 and h = (440 - 36) / 4 = 101.
    const double w = (kWidth - 2 * kMarginX - (layout.columns - 1) * kColumnGap) / layout.columns;
    const double h = (kHeight - 2 * kMarginY - (layout.rows - 1) * kRowGap) / layout.rows;
    for (int r = 0; r < layout.rows; ++r)
      for (int c = 0; c < layout.columns; ++c)
        Add(*doc, {std::make_unique<page::SFigRect>(), kMarginX + c * (w + kColumnGap), kMarginY + r * (h + kRowGap),
                   w, h, 0xFFFFFF, 3, kFrame});
    // The layout's name serves as both the file name and the thumbnail title.
    ok &= SavePage(*doc, folder / (std::string(layout.name) + ".z4g"), layout.name);
  }
  return ok;
}

bool MakePictures(const fs::path& folder) {
  bool ok = true;
  {
    std::vector<page::SPoint> star;
    for (int i = 0; i < 10; ++i) {
      // Starting at -π/2 puts the first point straight up, at (60,0). Ten points 36 degrees apart,
      // alternating radii of 60 and 24, make a five-pointed star inside 0..120.
      const double angle = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
      const double r = i % 2 == 0 ? 60.0 : 24.0;
      star.push_back({60 + r * std::cos(angle), 60 + r * std::sin(angle)});
    }
    auto doc = NewPage(140, 140);
    Add(*doc, {Polygon(star), 10, 10, 120, 120, 0x00D0FF});
    ok &= SavePicture(*doc, folder / "星.png");
  }
  {
    auto doc = NewPage(140, 140);
    Add(*doc, {std::make_unique<page::SFigOval>(), 15, 15, 110, 110, 0x2020E0});
    Add(*doc, {std::make_unique<page::SFigOval>(), 40, 40, 60, 60, 0xFFFFFF});
    ok &= SavePicture(*doc, folder / "的.png");
  }
  {
    auto doc = NewPage(140, 140);
    // Seven points make the arrow: a shaft 40 high (y 30..70) out to x 70, then a head widening to
    // 0..100 with its tip at x 120.
    Add(*doc, {Polygon({{0, 30}, {70, 30}, {70, 0}, {120, 50}, {70, 100}, {70, 70}, {0, 70}}), 10, 20, 120, 100,
               0x40A040});
    ok &= SavePicture(*doc, folder / "矢印.png");
  }
  return ok;
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 for any failure, 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_library <output folder>\n");
    return 2;
  }
  // The thumbnails' text is drawn on the worker threads, which make none.
  if (!platform::MakeHeadlessApplication()) return 1;
  const fs::path root = argv[1];
  const fs::path balloons = root / "Object" / "吹き出し";
  const fs::path panels = root / "Object" / "コマ割り";
  const fs::path pictures = root / "Object" / "イラスト";
  std::error_code error;
  // NewWebObj is only created here; nothing below writes into it. The figure makers make their own
  // folders under root.
  for (const fs::path& folder : {balloons, panels, pictures, root / "NewWebObj"}) {
    fs::create_directories(folder, error);
    if (error) {
      std::fprintf(stderr, "make_library: cannot make %s\n", folder.c_str());
      return 1;
    }
  }
  // && short-circuits, so one failed page maker skips the makers after it. Within each maker,
  // however, every item is still attempted.
  bool ok = MakeBalloons(balloons) && MakePanelLayouts(panels) && MakePictures(pictures);
  std::vector<samplelibrary::Material> figures;
  // The engine is started before the figure makers, which require it, and is stopped right after
  // them, because the text files below do not use it. It is started and stopped even when ok is
  // already false and the makers are skipped.
  facade::KxLibInitEngine();
  ok = ok && samplelibrary::MakeHumans(root, figures) && samplelibrary::MakePoses(root, figures) &&
       samplelibrary::MakeProps(root, figures) && samplelibrary::MakeHeldItems(root, figures) &&
       samplelibrary::MakeExpressions(root, figures) && samplelibrary::MakeHands(root, figures) &&
       samplelibrary::MakeBodyMix(root);
  facade::KxLibExitEngine();
  // Groups the figure makers' output by folder. Each material adds its title line and then its
  // file line, in the order made, and materials from different makers that share a folder end up
  // in one index. The map's ordering decides the order in which the index files are written.
  std::map<fs::path, std::vector<std::string>> figureIndexes;
  for (const samplelibrary::Material& material : figures) {
    figureIndexes[material.folder].push_back(material.title);
    figureIndexes[material.folder].push_back(material.file);
  }
  // Once one write fails, ok && skips every later text file.
  for (const auto& [folder, lines] : figureIndexes) ok = ok && WriteSjis(folder / "indexsozai.txt", lines);
  // The scenery shows the chair too.
  ok = ok && WriteSjis(root / "Object" / "情景" / "PennetShortCut.txt", {"Object\\小物\\椅子.z4t"});
  // Each folder's index: title and file name pairs.
  ok = ok && WriteSjis(balloons / "indexsozai.txt",
                       {"丸い吹き出し", "丸い吹き出し.z4g", "四角い吹き出し", "四角い吹き出し.z4g", "考える吹き出し",
                        "考える吹き出し.z4g", "叫びの吹き出し", "叫びの吹き出し.z4g"});
  // Pairs of title and file name, in the same order as MakePanelLayouts writes them.
  ok = ok && WriteSjis(panels / "indexsozai.txt", {"2コマ", "2コマ.z4g", "4コマ", "4コマ.z4g", "6コマ", "6コマ.z4g"});
  ok = ok && WriteSjis(pictures / "indexsozai.txt", {"星", "星.png", "的", "的.png", "矢印", "矢印.png"});
  // The panel layouts show the round balloon too.
  ok = ok && WriteSjis(panels / "PennetShortCut.txt", {"Object\\吹き出し\\丸い吹き出し.z4g"});
  // The search's keywords: one block per material name.
  ok = ok && WriteSjis(root / "KeyWords_00.txt",
                       {"*丸い吹き出し", "ふきだし 吹き出し せりふ セリフ 会話", "", "*四角い吹き出し",
                        "ふきだし 吹き出し ナレーション", "", "*考える吹き出し", "ふきだし 吹き出し 考える 思う", "",
                        "*叫びの吹き出し", "ふきだし 吹き出し 叫ぶ 大声", "", "*コマ", "コマ割り 漫画 マンガ", "",
                        "*星", "ほし スター 夜", "", "*的", "まと ターゲット", "", "*矢印", "やじるし 方向", "",
                        "*標準人物", "人 人物 ひと 男性 基本", "", "*立つ", "ポーズ 立つ 立ち", "", "*座る",
                        "ポーズ 座る すわる 椅子", "", "*歩く", "ポーズ 歩く あるく 動き", "", "*両手を上げる",
                        "ポーズ 手 バンザイ", "", "*手を振る", "動き 手 あいさつ", "", "*椅子", "いす イス 家具",
                        "", "*机", "つくえ テーブル 家具", "", "*箱", "はこ 箱 荷物", "", "*壁",
                        "かべ 部屋 背景", "", "*床", "ゆか 部屋 背景", "", "*木", "き 植物 森 背景", "",
                        "*部屋", "へや 室内 シーン 背景 家具", "", "*街角", "まち 街 道路 屋外 シーン 背景", "",
                        "*剣", "けん つるぎ 武器 持ち物", "", "*鞄", "かばん バッグ 持ち物", "", "*カップ",
                        "コップ 飲み物 持ち物", "", "*表情", "ひょうじょう 顔 かお 表情", "", "*普通の顔",
                        "顔 表情 ふつう 無表情", "", "*笑顔", "顔 表情 笑う えがお 喜ぶ", "", "*大笑い",
                        "顔 表情 笑う わらう 喜ぶ", "", "*怒り", "顔 表情 怒る おこる", "", "*悲しみ",
                        "顔 表情 悲しい かなしい 泣く", "", "*驚き", "顔 表情 驚く おどろく びっくり", "",
                        "*目を閉じる", "顔 表情 目 眠る ねる", "", "*口を開ける", "顔 表情 口 話す 叫ぶ", "",
                        "*開いた手", "手 ひらく パー", "", "*力を抜いた手", "手 自然", "", "*握りこぶし",
                        "手 こぶし グー", "", "*指さし", "手 指 ゆび 指す", "", "*物を握る手", "手 にぎる 持つ",
                        ""});
  // Files already written stay in place when the run fails.
  if (!ok) return 1;
  std::printf("make_library: the sample library is in %s\n", root.c_str());
  return 0;
}
