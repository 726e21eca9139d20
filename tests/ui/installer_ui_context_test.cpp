// What the installer adds to the toolkit: its scroll-bar skin kind, its named-ID table and
// the origin of its links, through the options its windows are made with.
#include "ui/installer_ui_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "deployment.h"
#include "platform/utf.h"
#include "tests/support/test_prefix.h"
#include "toolkit/controls.h"
#include "ui/installer_named_ids.h"
#include "ui/scroll_bar_skin.h"

namespace kivelo {
namespace {

using toolkit::Rect;
using toolkit::ScrollBarSkin;

TEST(ScrollBarSkinTest, PartsWithinTheImages) {
  // The sizes leave remainders on purpose of the arithmetic below: 9 / 2 gives 4, 43 / 2 gives 21
  // and 43 / 3 gives 14, so the expected rectangles also pin rounding down.
  auto image = toolkit::Image::FromBitmap({9, 43, std::vector<uint32_t>(9 * 43)});
  // The loader knows one name and gives null for any other, which is how a missing image is
  // simulated without files.
  NewScrollbarSkin skin([&](std::string_view name) { return name == "png:bar" ? image : nullptr; });
  ASSERT_TRUE(skin.SetAttribute("states", "3", nullptr));
  ASSERT_TRUE(skin.SetAttribute("margin", "4", nullptr));
  std::string why;
  // A refused image must report why; the same attribute is set again below with a good name and
  // must then be accepted.
  EXPECT_FALSE(skin.SetAttribute("srcHorz", "png:none", &why));
  EXPECT_NE(why.find("missing"), std::string::npos);
  ASSERT_TRUE(skin.SetAttribute("srcVert", "png:bar", nullptr));
  ASSERT_TRUE(skin.SetAttribute("srcHorz", "png:bar", nullptr));
  struct Case {
    int part, state;
    bool vertical;
    Rect rect;
  } cases[] = {
      // Vertical: frames 3 wide and 21 high; the rail in the lower half.
      {ScrollBarSkin::kThumb, 0, true, Rect::FromXywh(0, 0, 3, 21)},
      {ScrollBarSkin::kThumb, 2, true, Rect::FromXywh(6, 0, 3, 21)},
      {ScrollBarSkin::kRailBefore, 1, true, Rect::FromXywh(3, 21, 3, 21)},
      {ScrollBarSkin::kRailAfter, 0, true, Rect::FromXywh(0, 21, 3, 21)},
      // Horizontal: frames 4 wide and 14 high; the rail in the right half.
      {ScrollBarSkin::kThumb, 1, false, Rect::FromXywh(0, 14, 4, 14)},
      {ScrollBarSkin::kRailBefore, 2, false, Rect::FromXywh(4, 28, 4, 14)},
      // No arrows, corner or gripper.
      {ScrollBarSkin::kLineUp, 0, true, {}},
      {ScrollBarSkin::kLineDown, 0, false, {}},
      {ScrollBarSkin::kCorner, 0, true, {}},
      {ScrollBarSkin::kGripper, 0, true, {}},
  };
  // The state steps along x for vertical bars and along y for horizontal ones: vertical state 2
  // starts at x = 2 x 3 = 6, horizontal state 2 at y = 2 x 14 = 28. The margin of 4 doesn't shrink
  // these rectangles.
  for (const Case& c : cases)
    EXPECT_EQ(skin.PartRect(c.part, c.state, c.vertical), c.rect) << c.part << "/" << c.state;
}

// A context over the source tree's resources and the generated artwork, and one over a skin
// table the test writes, both with the installer's options.
class InstallerOptionsTest : public ::testing::Test {
 protected:
  // Returns null on failure with the reason in `error`, so callers check the pointer before using
  // it.
  std::unique_ptr<toolkit::UiContext> Make(std::vector<std::string> roots,
                                           toolkit::UiContext::Options options,
                                           std::string* error) {
    return toolkit::UiContext::Create(
        std::make_shared<toolkit::DirectoryResourceProvider>(std::move(roots)), options, error);
  }
};

TEST_F(InstallerOptionsTest, TheInstallersKindsTableAndLinks) {
  std::string error;
  auto context = Make({KIVELO_UI_RES_DIR, KIVELO_UI_ARTWORK_DIR}, InstallerUiOptions(), &error);
  ASSERT_TRUE(context) << error;
  toolkit::Skin* bar = context->FindSkin("skin_new_scrollbar");
  ASSERT_TRUE(bar);
  ASSERT_TRUE(bar->AsScrollBar());
  // The same frame size as in the synthetic test, here from the real skin and artwork.
  EXPECT_EQ(bar->AsScrollBar()->PartRect(ScrollBarSkin::kThumb, 0, true),
            Rect::FromXywh(0, 0, 3, 21));

  auto ids = InstallerNamedIds();
  // An exact count: adding or removing a named ID means changing this number too.
  EXPECT_EQ(ids.size(), 53u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  // Looked up through the context, so this also proves that the options carry the table to it.
  EXPECT_EQ(context->NamedId("tab_main"), 10086);

  // The link takes its origin from the context it is built with; the href holds just the path.
  toolkit::Link link(context.get());
  ASSERT_EQ(link.SetAttribute("href", "/templates/protocol.html"), toolkit::AttrResult::kOk);
  EXPECT_EQ(link.Url(),
            "https://" + platform::ToUtf8(deployment::kProductHost) + "/templates/protocol.html");
}

TEST_F(InstallerOptionsTest, ScrollBarFaultsAreNamed) {
  std::string dir = test::MakeScratchDir("scroll_bar_faults");
  // An ofstream doesn't create directories, so both must exist before the files are written.
  std::filesystem::create_directories(dir + "/uidef");
  std::filesystem::create_directories(dir + "/values");
  std::ofstream(dir + "/uidef/test.xml") << "<UIDEF><skin src=\"values:skins\"/></UIDEF>";
  struct Case {
    const char* skin;
    const char* message;
  } cases[] = {
      {"srcVert=\"png:none\"", "srcVert=\"png:none\": image \"png:none\" is missing"},
      {"states=\"0\"", "states=\"0\": states must be a positive number"},
      {"margin=\"-1\"", "margin=\"-1\": margin must be a number"},
      {"width=\"3\"", "width=\"3\": unknown skin attribute"},
  };
  for (const Case& c : cases) {
    // Opening the file truncates it, so each case replaces the previous skin. The temporary stream
    // closes at the end of the statement, which puts the text on disk before Make reads it.
    std::ofstream(dir + "/values/skins.xml")
        << "<skin><newScrollbar name=\"s\" " << c.skin << "/></skin>";
    toolkit::UiContext::Options options = InstallerUiOptions();
    options.uidef = "uidef:test";
    // The scratch directory holds just the two XML files, so the options keep no font aliases.
    options.font_aliases.clear();
    std::string error;
    EXPECT_FALSE(Make({dir}, options, &error)) << c.skin;
    // A substring match leaves the context free to add text around the message, such as where the
    // fault lies.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kivelo
