// The drawing interface as every backend must honour it: clips and translations that nest and
// come undone, fills and lines on the pixel grid, images blended by opacity, text kept inside
// its box and measured as drawn, and pictures written and read back unchanged.
#include "toolkit/canvas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_prefix.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/image.h"

namespace kivelo::toolkit::test {
namespace {

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};

// The rectangle holding every pixel that is not transparent; empty when none is.
Rect Painted(const Bitmap& bitmap) {
  Rect box{bitmap.width, bitmap.height, 0, 0};
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      if ((bitmap.at(x, y) >> 24) == 0) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
             std::max(box.bottom, y + 1)};
    }
  }
  return box.empty() ? Rect{} : box;
}

TEST(CanvasTest, ClipsAndTranslationsNestAndComeUndone) {
  auto canvas = CreateBitmapCanvas({40, 30});
  ASSERT_TRUE(canvas);
  {
    ScopedTranslate moved(*canvas, {10, 5});
    ScopedClip clip(*canvas, {0, 0, 6, 4});
    // In moved coordinates; the clip's bounds are too.
    EXPECT_EQ(canvas->ClipBounds(), (Rect{0, 0, 6, 4}));
    canvas->FillRect({-5, -5, 40, 40}, kRed);
    {
      ScopedClip outside(*canvas, {20, 20, 25, 25});
      EXPECT_TRUE(canvas->ClipBounds().empty());
      canvas->FillRect({0, 0, 40, 40}, kBlue);  // lies outside the outer clip: nothing
    }
  }
  Bitmap after_pops = canvas->Pixels();
  EXPECT_EQ(Painted(after_pops), (Rect{10, 5, 16, 9}));
  EXPECT_EQ(PixelAt(after_pops, 10, 5).r, 255);
  // Undone: the whole canvas is reachable again, at the origin.
  EXPECT_EQ(canvas->ClipBounds(), (Rect{0, 0, 40, 30}));
  canvas->FillRect({0, 0, 2, 2}, kBlue);
  canvas->Clear({10, 5, 12, 9});
  Bitmap last = canvas->Pixels();
  EXPECT_EQ(PixelAt(last, 0, 0).b, 255);
  EXPECT_EQ(PixelAt(last, 11, 6).a, 0);
  EXPECT_EQ(PixelAt(last, 12, 6).r, 255);
}

TEST(CanvasTest, LinesRunJustInsideTheRectangle) {
  auto canvas = CreateBitmapCanvas({20, 20});
  ASSERT_TRUE(canvas);
  canvas->StrokeRect({2, 2, 12, 10}, kRed, Canvas::Line::kSolid);
  canvas->StrokeRect({2, 12, 12, 18}, kBlue, Canvas::Line::kDotted);
  Bitmap b = canvas->Pixels();
  struct Case {
    int x, y, alpha;
  } cases[] = {
      {2, 2, 255}, {11, 2, 255}, {2, 9, 255}, {11, 9, 255},  // the corners, inside
      {6, 2, 255}, {2, 6, 255},                              // the edges
      {6, 5, 0},   {12, 2, 0},   {2, 10, 0},  {1, 2, 0},     // not the middle, not outside
  };
  for (const Case& c : cases) EXPECT_EQ(PixelAt(b, c.x, c.y).a, c.alpha) << c.x << "," << c.y;
  // Dotted: one pixel on, one off along the line, so the edge carries half the ink of a solid
  // one; nothing inside.
  int ink = 0;
  for (int x = 3; x < 11; ++x) ink += PixelAt(b, x, 12).a;
  EXPECT_NEAR(ink, 8 * 255 / 2, 8 * 255 / 8);
  // Whole pixels, as on every backend: the corner on, then every other one round the edge.
  for (int x = 2; x < 12; ++x) EXPECT_EQ(PixelAt(b, x, 12).a, x % 2 == 0 ? 255 : 0) << x;
  for (int y = 13; y < 18; ++y) EXPECT_EQ(PixelAt(b, 11, y).a, y % 2 == 1 ? 255 : 0) << y;
  EXPECT_EQ(PixelAt(b, 6, 14).a, 0);
  EXPECT_EQ(PixelAt(b, 6, 11).a, 0);
}

TEST(CanvasTest, ImagesBlendByTheirOpacity) {
  Bitmap white{4, 4, std::vector<uint32_t>(16, 0xffffffffu)};
  auto image = Image::FromBitmap(white);
  ASSERT_TRUE(image);
  struct Case {
    double opacity;
    int alpha;
  } cases[] = {{1.0, 255}, {0.5, 128}, {0.25, 64}, {0.0, 0}};
  for (const Case& c : cases) {
    for (Size dest : {Size{4, 4}, Size{12, 8}}) {  // copied as it is, and stretched
      auto canvas = CreateBitmapCanvas({16, 16});
      canvas->DrawImage(*image, {0, 0, 4, 4}, Rect::FromXywh(2, 2, dest.width, dest.height), {},
                        c.opacity);
      Bitmap b = canvas->Pixels();
      EXPECT_NEAR(PixelAt(b, 3, 3).a, c.alpha, 1) << c.opacity << " " << dest.width;
      EXPECT_EQ(PixelAt(b, 1, 1).a, 0);
      EXPECT_EQ(PixelAt(b, 2 + dest.width, 3).a, 0) << "beyond its destination";
    }
  }
}

// A canvas kept for many paints (as a window's is) draws each image's own pixels: an image
// made after another is gone, likely in the same memory, is not taken for it.
TEST(CanvasTest, ALastingCanvasDrawsEachImageAsItIsNow) {
  auto canvas = CreateBitmapCanvas({8, 8});
  ASSERT_TRUE(canvas);
  for (uint32_t colour : {0xffff0000u, 0xff0000ffu, 0xff00ff00u}) {
    auto image = Image::FromBitmap({4, 4, std::vector<uint32_t>(16, colour)});
    ASSERT_TRUE(image);
    canvas->DrawImage(*image, {0, 0, 4, 4}, {2, 2, 6, 6});
    EXPECT_EQ(canvas->Pixels().at(3, 3), colour);
  }
}

class CanvasTextTest : public InstallerUiTest {};

TEST_F(CanvasTextTest, TextStaysInItsBoxAndIsMeasuredAsDrawn) {
  TextStyle style;
  style.font = context_->default_font();
  const std::string text = "Kivelo 动态壁纸 installer";
  const Size measured = MeasureText(text, style, 0);
  ASSERT_GT(measured.width, 40);
  ASSERT_GT(measured.height, 8);

  auto wide = CreateBitmapCanvas({400, 40});
  wide->DrawText({5, 5, 395, 35}, text, style);
  const Rect drawn = Painted(wide->Pixels());
  ASSERT_FALSE(drawn.empty());
  EXPECT_GE(drawn.left, 5);
  EXPECT_LE(drawn.right, 5 + measured.width + 1);
  EXPECT_LE(drawn.bottom, 5 + measured.height + 1);

  // Too narrow: cut with an ellipsis at the end or in the middle, never beyond the box, and
  // the two cuts show different glyphs.
  const Rect box{5, 5, 5 + measured.width / 2, 35};
  Bitmap cuts[2];
  for (bool middle : {false, true}) {
    TextStyle cut = style;
    cut.ellipsis = true;
    cut.elide_middle = middle;
    auto narrow = CreateBitmapCanvas({400, 40});
    narrow->DrawText(box, text, cut);
    cuts[middle] = narrow->Pixels();
    const Rect shown = Painted(cuts[middle]);
    ASSERT_FALSE(shown.empty()) << middle;
    EXPECT_GE(shown.left, box.left) << middle;
    EXPECT_LE(shown.right, box.right) << middle;
    // The ellipsis is drawn near the box's end or middle, so the ink reaches far into it.
    EXPECT_GT(shown.right, box.right - measured.width / 6) << middle;
  }
  EXPECT_NE(cuts[0].pixels, cuts[1].pixels);
}

// A face the system lacks still draws (with a family it has), and characters the face lacks
// come from a face that has them: Chinese on a Latin face takes the CJK face's glyphs, not
// boxes and not nothing.
TEST(CanvasTest, MissingFacesAndCharactersStillDraw) {
  TextStyle latin;
  latin.font.face = "DejaVu Sans";
  latin.font.size = 14;
  if (ResolvedFontFamily(latin.font) != "DejaVu Sans") GTEST_SKIP() << "no DejaVu Sans here";
  TextStyle cjk = latin;
  cjk.font.face = "WenQuanYi Micro Hei";
  if (ResolvedFontFamily(cjk.font) != "WenQuanYi Micro Hei")
    GTEST_SKIP() << "no WenQuanYi Micro Hei here";
  TextStyle missing = latin;
  missing.font.face = "No Such Face Kivelo";

  const std::string chinese = "安装程序";
  EXPECT_EQ(MeasureText(chinese, latin, 0).width, MeasureText(chinese, cjk, 0).width);
  struct Case {
    const TextStyle& style;
    std::string text;
  } cases[] = {{latin, chinese}, {missing, "Kivelo"}, {missing, chinese}};
  for (const Case& c : cases) {
    EXPECT_GT(MeasureText(c.text, c.style, 0).width, 20) << c.text;
    auto canvas = CreateBitmapCanvas({120, 30});
    ASSERT_TRUE(canvas);
    canvas->DrawText({2, 2, 118, 28}, c.text, c.style);
    const Rect painted = Painted(canvas->Pixels());
    EXPECT_GT(painted.width(), 20) << *c.style.font.face << " " << c.text;
  }
}

TEST(CanvasTest, PngWrittenReadsBackTheSame) {
  Bitmap bitmap{3, 2, {0xff102030u, 0x00000000u, 0xffffffffu, 0xff000000u, 0xff00ff00u, 0}};
  const std::string path = kivelo::test::MakeScratchDir("png") + "/picture.png";
  std::string error;
  ASSERT_TRUE(WritePng(bitmap, path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto image = Image::Decode(bytes.str(), &error);
  ASSERT_TRUE(image) << error;
  PixmapPtr pixels = image->Part({0, 0, 3, 2});
  ASSERT_TRUE(pixels);
  EXPECT_EQ(PixmapPixels(*pixels).pixels, bitmap.pixels);
  EXPECT_FALSE(WritePng(bitmap, path + "/no/such/folder.png", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kivelo::toolkit::test
