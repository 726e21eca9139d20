// The value forms of the layout dialect: positions, sizes, colours, fonts, margins and
// resource names.
#include <gtest/gtest.h>

#include "toolkit/attr_parse.h"
#include "toolkit/color.h"
#include "toolkit/font_style.h"
#include "toolkit/layout_pos.h"
#include "toolkit/resource_provider.h"

namespace kivelo::toolkit {
namespace {

// Two values place the top left corner and take the extent from the size; four values give all the
// edges, so those cases leave the size empty. A minus counts back from the parent's far edge, "["
// starts at the previous sibling's far edge and "{" at its near edge. For "[5,{-3" the left is 265
// + 5 = 270 and the top 95 - 3 = 92.
TEST(LayoutPosTest, ResolvesEveryFormAgainstParentAndPreviousSibling) {
  // The parent starts away from 0,0 so that a result that forgets to add its offset fails:
  // "5,10,-5,-60" gives 10 + 5, 20 + 10, 350 - 5 and 410 - 60.
  const Rect parent{10, 20, 350, 410};    // 340 x 390
  const Rect previous{45, 95, 265, 125};  // an edit of 220 x 30
  struct Case {
    const char* pos;
    Size size;
    Rect expected;
  } cases[] = {
      {"0,0", {340, 420}, {10, 20, 350, 440}},
      {"-60,0", {30, 30}, {290, 20, 320, 50}},  // from the right edge
      {"-30,0", {30, 30}, {320, 20, 350, 50}},
      {"0,0,-0,30", {}, {10, 20, 350, 50}},  // -0: the far edge itself
      {"0,0,-0,-0", {}, {10, 20, 350, 410}},
      {"5,10,-5,-60", {}, {15, 30, 345, 350}},
      {"0,-60,-0,-0", {}, {10, 350, 350, 410}},
      {"[10,{7", {20, 20}, {275, 102, 295, 122}},  // after the edit, level with its top + 7
      {"45,[5", {220, 30}, {55, 130, 275, 160}},   // x from the parent, y after the edit
      {"[5,{-3", {220, 16}, {270, 92, 490, 108}},
      {"44,[-91", {60, 15}, {54, 34, 114, 49}},  // a negative gap moves up
      {"[0,[0", {1, 1}, {265, 125, 266, 126}},
  };
  for (const Case& c : cases) {
    auto pos = ParsePos(c.pos);
    ASSERT_TRUE(pos) << c.pos;
    EXPECT_EQ(ResolveRect(*pos, c.size, parent, &previous, {}), c.expected) << c.pos;
  }
}

TEST(LayoutPosTest, FirstChildRelativeToParentAndContentSize) {
  const Rect parent{0, 30, 340, 420};
  // With no sibling, "[20" counts from the parent's top: 30 + 20 = 50.
  auto pos = ParsePos("44,[20");
  ASSERT_TRUE(pos);
  // Without a previous sibling the "previous" edges are the parent's near edges.
  EXPECT_EQ(ResolveRect(*pos, {60, 15}, parent, nullptr, {}), Rect::FromXywh(44, 50, 60, 15));
  // A size left to the content (-1) takes the content's.
  auto plain = ParsePos("50,31");
  // Just the height is left to the content here. It becomes 22, while the width stays 240 although
  // the content is 100 wide.
  EXPECT_EQ(ResolveRect(*plain, {240, kSizeContent}, parent, nullptr, {100, 22}),
            Rect::FromXywh(50, 61, 240, 22));
}

TEST(LayoutPosTest, RejectsMalformedValues) {
  // A position has two or four values, each a whole number after its marks. A doubled sign, an
  // empty field, a bracket with no number and trailing letters all fail the entire string.
  for (const char* bad : {"", "1", "1,2,3", "1,2,3,4,5", "a,b", "--1,0", "1,,2", "[x,0", "0, 7z"})
    EXPECT_FALSE(ParsePos(bad)) << bad;
  // In a size, -1 is accepted as the content mark, but -2 is refused.
  for (const char* bad : {"", "1", "1,2,3", "-2,5", "a,1"}) EXPECT_FALSE(ParseSize(bad)) << bad;
  EXPECT_EQ(ParseSize("240,-1"), (Size{240, kSizeContent}));
}

// Alpha comes last in both the hex and the rgba forms, and is 255 when left out. Short hex, colour
// names, a channel above 255 and a missing channel give no colour.
TEST(ParseTest, Colours) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  } cases[] = {
      {"#ffffffff", Color{255, 255, 255, 255}},
      {"#ffffff4d", Color{255, 255, 255, 0x4d}},
      {"#f61659", Color{0xf6, 0x16, 0x59, 255}},
      {"#FFFFFF00", Color{255, 255, 255, 0}},
      {"rgb(255,0,0)", Color{255, 0, 0, 255}},
      {"rgba(1, 2, 3, 4)", Color{1, 2, 3, 4}},
      {"#fff", std::nullopt},
      {"#gg0000", std::nullopt},
      {"rgb(256,0,0)", std::nullopt},
      {"rgb(1,2)", std::nullopt},
      {"red", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColor(c.text), c.expected) << c.text;
}

TEST(ParseTest, FontsAndTheirDefaults) {
  auto font = ParseFontStyle("size:14,face:微软雅黑,bold:1");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->size, 14);
  EXPECT_EQ(font->face, "微软雅黑");
  EXPECT_EQ(font->bold, true);
  EXPECT_FALSE(font->italic);

  FontStyle base{"宋体", 15, false, false, false};
  // Over keeps what the left style sets and fills the gaps from the right one. The base says
  // italic false, so the true in the merged style shows that the upper layer wins, while face and
  // size come through from the base.
  FontStyle hover = ParseFontStyle("underline:1,italic:1")->Over(*ParseFontStyle("italic:1"));
  FontStyle merged = hover.Over(base);
  EXPECT_EQ(merged.face, "宋体");
  EXPECT_EQ(merged.size, 15);
  EXPECT_EQ(merged.underline, true);
  EXPECT_EQ(merged.italic, true);
  EXPECT_EQ(ParseFontStyle(""), FontStyle{});

  // One bad entry fails the whole style: a size of zero, a flag other than 0 or 1, an unknown key,
  // an empty face or a key without a value.
  for (const char* bad : {"size:0", "size:x", "bold:2", "colour:1", "face:", "size"})
    EXPECT_FALSE(ParseFontStyle(bad)) << bad;
}

TEST(ParseTest, MarginsAndNumbers) {
  // The order is left, top, right, bottom. One number serves all four edges, and of two the first
  // is for left and right, the second for top and bottom.
  EXPECT_EQ(ParseMargin("4"), (Rect{4, 4, 4, 4}));
  EXPECT_EQ(ParseMargin("2,3"), (Rect{2, 3, 2, 3}));
  EXPECT_EQ(ParseMargin("20,5,5,5"), (Rect{20, 5, 5, 5}));
  EXPECT_FALSE(ParseMargin("1,2,3"));
  // ParseInt takes a negative number, but a margin may not be one.
  EXPECT_FALSE(ParseMargin("-1"));
  EXPECT_EQ(ParseInt("0x25"), 0x25);
  EXPECT_EQ(ParseInt("-7"), -7);
  EXPECT_FALSE(ParseInt("7px"));
}

// The kind before the colon is matched without regard to case and picks the folder and the
// extension. For icon_logo the part after the colon is a size that is joined to the file name.
// Parent steps, backslashes, an empty name and an unknown or absent kind give no path.
TEST(ResourceNameTest, MapsNamesToPathsAndRefusesEscapes) {
  struct Case {
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {"LAYOUT:xml_mainwnd", "layout/xml_mainwnd.xml"},
      {"layout:page_install", "layout/page_install.xml"},
      {"Layout:page_complete", "layout/page_complete.xml"},
      {"uidef:xml_init", "uidef/xml_init.xml"},
      {"UIDEF:xml_init", "uidef/xml_init.xml"},
      {"values:skin", "values/skin.xml"},
      {"png:png_main_bk_png", "image/png_main_bk_png.png"},
      {"icon_logo:16", "icon/icon_logo_16.png"},
      {"icon_logo:512", "icon/icon_logo_512.png"},
      {"png:../etc/passwd", std::nullopt},
      {"layout:..", std::nullopt},
      {"layout:a\\b", std::nullopt},
      {"layout:", std::nullopt},
      {"sound:x", std::nullopt},
      {"xml_mainwnd", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ResourcePathFor(c.name), c.path) << c.name;
}

TEST(ResourceProviderTest, DirectoryRootsInOrderAndNoEscape) {
  DirectoryResourceProvider provider({KIVELO_UI_RES_DIR});
  auto skin = provider.Read("values/skin.xml");
  ASSERT_TRUE(skin);
  EXPECT_NE(skin->find("png_main_bk_png"), std::string::npos);
  EXPECT_FALSE(provider.Read("values/none.xml"));
  // These are refused by the form of the path: a parent step, a leading slash, an empty segment.
  // The last would reach the file read above on a POSIX file system, which takes a double slash as
  // one.
  EXPECT_FALSE(provider.Read("../res/values/skin.xml"));
  EXPECT_FALSE(provider.Read("/etc/hostname"));
  EXPECT_FALSE(provider.Read("values//skin.xml"));
}

}  // namespace
}  // namespace kivelo::toolkit
