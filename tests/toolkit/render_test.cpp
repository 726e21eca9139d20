// Drawing: fonts through the alias file, text and skins where their elements are and nowhere
// else, state frames, the nine-grid, half-size images, the list's scroll bar, and every window
// drawn headless to PNG (KIVELO_TOOLKIT_SHOTS=DIR keeps a copy there to look at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_prefix.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/animate_image.h"
#include "toolkit/canvas.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"
#include "toolkit/text_renderer.h"

#ifdef KIVELO_HAVE_UI_BUNDLE
#include "ui/installer_ui_context.h"
#endif

namespace kivelo::toolkit::test {
namespace {

// Pixels where two drawings of the same size differ.
struct Diff {
  // Counts pixels, not channels: a pixel that differs in all its channels counts once.
  int count = 0;
  Rect bounds;  // of the differing pixels
};

// Both bitmaps must have the same size, since the loops take it from the first. Equal pictures
// give a count of 0 and leave the bounds inside out, such as {340, 420, 0, 0}, which Within
// accepts for an ordinary rectangle of the window. Check the count as well as the bounds, as the
// tests below do.
Diff Compare(const Bitmap& a, const Bitmap& b) {
  int w = a.width;
  int h = a.height;
  Diff diff;
  diff.bounds = {w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      ++diff.count;
      // Right and bottom are one past the pixel, as in other rectangles: a single difference at
      // 5,7 gives {5, 7, 6, 8}.
      diff.bounds = {std::min(diff.bounds.left, x), std::min(diff.bounds.top, y),
                     std::max(diff.bounds.right, x + 1), std::max(diff.bounds.bottom, y + 1)};
    }
  }
  return diff;
}

bool Within(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Searches depth first, the root included, and returns the first element whose text matches
// exactly, or null.
Element* FindByText(Element& root, std::u16string_view text) {
  if (root.text() == text) return &root;
  for (auto& child : root.children()) {
    if (Element* found = FindByText(*child, text)) return found;
  }
  return nullptr;
}

class RenderTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A failed assertion in the base set-up returns from that function alone, so this has to be
    // asked before window_ is used.
    if (SetUpStopped()) return;
    // Still pictures: the waiting animation stays on its first frame.
    window_->FindByName<AnimateImage>("animate_request_install_menifest")->Stop();
  }
  // With no animation steps the page changes at once, and the next rendering shows it without
  // running the loop. The window is a parameter because the message box has tabs too.
  void ShowPage(UiWindow& window, const char* tab, int index) {
    auto* control = window.FindByName<TabCtrl>(tab);
    control->SetAttribute("animateSteps", "0");
    ASSERT_TRUE(control->SetCurSel(index));
  }
  void Save(UiWindow& window, const std::string& name) {
    // Static, so the directory is made at the first call and shared by the later ones.
    static const std::string dir = kivelo::test::MakeScratchDir("shots");
    std::string error;
    ASSERT_TRUE(window.SaveAsPng(dir + "/" + name + ".png", &error)) << error;
    // A rough check that something was drawn and encoded; the picture itself is not compared with
    // a reference.
    EXPECT_GT(std::filesystem::file_size(dir + "/" + name + ".png"), 1000u);
    if (const char* keep = std::getenv("KIVELO_TOOLKIT_SHOTS")) {
      ASSERT_TRUE(window.SaveAsPng(std::string(keep) + "/" + name + ".png", &error)) << error;
    }
  }
};

TEST_F(RenderTest, LayoutFacesResolveToTheInstalledCjkFace) {
  // The names differ in script and in family, yet all must end at the one face, which has to be
  // installed on the machine that runs the test.
  for (const char* face : {"微软雅黑", "宋体", "Microsoft YaHei"}) {
    FontStyle font;
    font.face = face;
    font.size = 14;
    EXPECT_EQ(ResolvedFontFamily(font), "WenQuanYi Micro Hei") << face;
  }
}

// Draws the window with and without the element and compares: what differs is what the element
// drew. The same method serves the tests that follow.
TEST_F(RenderTest, TextDrawsWhiteInsideItsElementOnly) {
  Element* slogan = FindByText(window_->root(), u"羞耻的桌面play");
  ASSERT_TRUE(slogan);
  Bitmap with = window_->RenderToBitmap();
  slogan->SetVisible(false);
  Bitmap without = window_->RenderToBitmap();
  Diff diff = Compare(with, without);
  EXPECT_GT(diff.count, 100);
  EXPECT_TRUE(Within(diff.bounds, slogan->rect()));
  int white = 0;
  for (int y = slogan->rect().top; y < slogan->rect().bottom; ++y) {
    for (int x = slogan->rect().left; x < slogan->rect().right; ++x) {
      Pixel p = PixelAt(with, x, y);
      // Each comparison adds 0 or 1. The limit of 230 allows for pixels that smoothing leaves a
      // little short of pure white.
      white += p.a == 255 && p.r > 230 && p.g > 230 && p.b > 230;
    }
  }
  EXPECT_GT(white, 30);
}

TEST_F(RenderTest, HiddenElementDrawsNothing) {
  Element* close = window_->FindByName("btn_close");
  Bitmap shown = window_->RenderToBitmap();
  close->SetVisible(false);
  Bitmap hidden = window_->RenderToBitmap();
  Diff diff = Compare(shown, hidden);
  EXPECT_GT(diff.count, 20);
  EXPECT_TRUE(Within(diff.bounds, close->rect()));
}

TEST_F(RenderTest, CheckedAndPressedStatesUseOtherFrames) {
  // The check box and the button are on this page, and elements of a page that is not shown would
  // leave the pictures equal.
  ShowPage(*window_, "tab_main", 1);
  Element* check = window_->FindByName("check_read_info");
  // The test needs a ticked start, or the SetChecked(false) below would change nothing.
  ASSERT_TRUE(check->checked());
  Bitmap ticked = window_->RenderToBitmap();
  check->SetChecked(false);
  Bitmap unticked = window_->RenderToBitmap();
  Diff diff = Compare(ticked, unticked);
  EXPECT_GT(diff.count, 10);
  // Only the 15 px box changes, not the text beside it.
  EXPECT_TRUE(Within(diff.bounds, Rect::FromXywh(check->rect().left, check->rect().top, 15, 15)));

  Element* button = window_->FindByName("btn_next_to_choose_res_directory");
  // A new picture is the base here, so that the comparison holds the press alone.
  Bitmap normal = window_->RenderToBitmap();
  // Sets the state bit on the button itself, with no mouse event going through the window.
  button->SetMouseState(kStatePushDown, true);
  Bitmap pressed = window_->RenderToBitmap();
  diff = Compare(normal, pressed);
  EXPECT_GT(diff.count, 100);
  EXPECT_TRUE(Within(diff.bounds, button->rect()));
}

// Unlike the tests that use ShowPage, this one keeps the tab's own step count, so the slide needs
// the loop to run.
TEST_F(RenderTest, SlideDrawsBothPagesOnTheWay) {
  auto* tab = window_->FindByName<TabCtrl>("tab_main");
  Bitmap before = window_->RenderToBitmap();
  ASSERT_TRUE(tab->SetCurSel(1));
  ASSERT_TRUE(RunLoopUntil([&] { return tab->slide_step() >= tab->animate_steps() / 2; }));
  // Reaching half the steps does not prove that the slide is still under way, so that is checked
  // before the midway picture is taken.
  ASSERT_TRUE(tab->sliding());
  Bitmap midway = window_->RenderToBitmap();
  Save(*window_, "main_slide_midway");
  ASSERT_TRUE(RunLoopUntil([&] { return !tab->sliding(); }));
  Bitmap after = window_->RenderToBitmap();
  // Midway differs from both ends, and only below the caption where the pages are.
  Diff from_before = Compare(before, midway);
  Diff to_after = Compare(midway, after);
  EXPECT_GT(from_before.count, 500);
  EXPECT_GT(to_after.count, 500);
  EXPECT_TRUE(Within(from_before.bounds, tab->rect()));
  EXPECT_TRUE(Within(to_after.bounds, tab->rect()));
}

// The image is 680 x 840 and is drawn into 340 x 420, so the pixel at 170,100 should look like the
// source at 340,200.
TEST_F(RenderTest, TwiceSizedImageIsDrawnAtHalfSize) {
  auto image = context_->LoadImage("png:png_main_bk_png");
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width(), 680);
  PixmapPtr whole = image->Part({0, 0, 680, 840});
  ASSERT_TRUE(whole);
  Bitmap full = PixmapPixels(*whole);
  auto canvas = CreateBitmapCanvas({340, 420});
  // The skin draws straight onto a canvas, so no other element can cover the sampled points.
  context_->FindSkin("png_main_bk_png")->Draw(*canvas, {0, 0, 340, 420}, 0);
  Bitmap target = canvas->Pixels();
  for (Point p : {Point{20, 20}, Point{170, 100}, Point{300, 400}, Point{60, 330}}) {
    Pixel drawn = PixelAt(target, p.x, p.y);
    Pixel source = PixelAt(full, 2 * p.x, 2 * p.y);
    // Scaling blends neighbouring pixels, so the colours need only be close.
    EXPECT_NEAR(drawn.r, source.r, 24) << p.x << "," << p.y;
    EXPECT_NEAR(drawn.g, source.g, 24) << p.x << "," << p.y;
    EXPECT_NEAR(drawn.b, source.b, 24) << p.x << "," << p.y;
  }
}

TEST_F(RenderTest, FramesOfTheWidestStripAreDrawn) {
  auto* request = window_->FindByName<AnimateImage>("animate_request_install_menifest");
  Bitmap first = window_->RenderToBitmap();
  // Frames count from 0, so the strip has at least 115. The set-up stopped the animation, so the
  // first picture shows its first frame.
  request->SetFrame(114);
  Bitmap last = window_->RenderToBitmap();
  EXPECT_GT(Compare(first, last).count, 1000);
}

// A 30x30 picture: red with a green top-left and a blue bottom-right 10x10 corner.
std::shared_ptr<Image> CornerImage() {
  // Red goes down first; the corners are painted over it.
  auto canvas = CreateBitmapCanvas({30, 30});
  canvas->FillRect({0, 0, 30, 30}, {255, 0, 0, 255});
  canvas->FillRect({0, 0, 10, 10}, {0, 255, 0, 255});
  canvas->FillRect({20, 20, 30, 30}, {0, 0, 255, 255});
  return Image::FromBitmap(canvas->Pixels());
}

TEST(SkinTest, NineGridKeepsCornersAndStretchesTheMiddle) {
  auto image = CornerImage();
  // The loader ignores the name it is given, so "png:corners" need not exist as a resource.
  ImageSkin skin([&](std::string_view) { return image; });
  ASSERT_TRUE(skin.SetAttribute("src", "png:corners", nullptr));
  // The margin equals the size of the coloured corners. In the 100 x 60 target the blue corner
  // should then start at 90,50.
  ASSERT_TRUE(skin.SetAttribute("margin", "10", nullptr));
  auto canvas = CreateBitmapCanvas({100, 60});
  skin.Draw(*canvas, {0, 0, 100, 60}, 0);
  Bitmap target = canvas->Pixels();
  struct Case {
    Point at;
    int r, g, b;
  } cases[] = {
      {{1, 1}, 0, 255, 0},   {{8, 8}, 0, 255, 0},    // the corner keeps its 10 px
      {{12, 12}, 255, 0, 0}, {{50, 30}, 255, 0, 0},  // the middle stretched
      {{98, 58}, 0, 0, 255}, {{91, 51}, 0, 0, 255}, {{88, 48}, 255, 0, 0},
  };
  // Plain stretching would fail here: the green corner would grow to about 33 x 20 and cover
  // 12,12, and the blue one would start near 67,40 and cover 88,48, where red is expected.
  for (const Case& c : cases) {
    Pixel p = PixelAt(target, c.at.x, c.at.y);
    EXPECT_EQ(p.a, 255);
    EXPECT_NEAR(p.r, c.r, 8) << c.at.x << "," << c.at.y;
    EXPECT_NEAR(p.g, c.g, 8) << c.at.x << "," << c.at.y;
    EXPECT_NEAR(p.b, c.b, 8) << c.at.x << "," << c.at.y;
  }
}

// Frames run normal, hover, pressed, disabled, and pressed wins over hover. A strip of eight has a
// second set of four for the ticked state, so ticked and hover is 4 + 1 = 5. A state with no frame
// of its own falls back, as disabled does to 0 in a strip of three.
TEST(SkinTest, FrameForStateTable) {
  struct Case {
    uint32_t state;
    int frames;
    int frame;
  } cases[] = {
      {kStateNormal, 3, 0},
      {kStateHover, 3, 1},
      {kStatePushDown | kStateHover, 3, 2},
      {kStateDisabled, 3, 0},  // no disabled frame: the normal one
      {kStateDisabled, 4, 3},
      {kStateCheck, 8, 4},
      {kStateCheck | kStateHover, 8, 5},
      {kStateCheck | kStateDisabled, 8, 7},
      {kStateCheck, 3, 0},  // a plain button ignores the tick
      {kStateHover, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Skin::FrameForState(c.state, c.frames), c.frame) << c.state << "/" << c.frames;
}

// Rows of components with an icon, a name and a description; the first one ticked.
class ComponentRows : public ListAdapter {
 public:
  explicit ComponentRows(std::shared_ptr<Image> icon) : icon_(std::move(icon)) {}
  int GetCount() override { return 6; }
  // The height comes from the template, with 40 as the value when the attribute is absent.
  int GetRowHeight(int, const ListTemplate& t) override {
    return t.IntAttribute("evenSelHeight", 40);
  }
  void GetView(int position, ItemPanel& panel, const ListTemplate& t) override {
    // A recycled panel arrives with its children, so they are built from the template just once
    // per panel.
    if (panel.children().empty()) {
      std::string error;
      ASSERT_TRUE(panel.InitFromTemplate(t.Child("itemOdd"), &error)) << error;
    }
    // Both outcomes are written at each binding, since a reused panel may still carry the tick and
    // background of another row.
    bool ticked = position == 0;
    panel.FindChildByName("checkbox")->SetChecked(ticked);
    panel.FindChildByName("checkbox")->SetEnabled(false);
    panel.SetAttribute("ncskin", ticked ? "png_module_bk_selected_png" : "png_module_bk_png");
    panel.FindChildByName<Img>("net_img")->SetImage(icon_);
    // The position picks a letter: row 0 ends in A, row 5 in F.
    panel.FindChildByName("text_module_name")
        ->SetText(u"动态壁纸 " + std::u16string(1, u'A' + position));
    panel.FindChildByName("text_description_name")
        ->SetText(u"海量资源搜罗其中，漏番什么的完全不存在的，占用资源极低 小身板大能量");
  }

 private:
  std::shared_ptr<Image> icon_;
};

// Goes through the windows page by page and saves each. It fails on a missing element, a page that
// does not open or a PNG that is not written or is too small; how the pictures look is left to
// whoever opens them.
TEST_F(RenderTest, EveryWindowAndPageDrawsHeadless) {
  // The names are in the order of the tab's pages, as the index serves both.
  const char* pages[] = {"waiting", "components", "resources", "progress", "complete"};
  for (int i = 0; i < 5; ++i) {
    ShowPage(*window_, "tab_main", i);
    Save(*window_, std::string("main_") + pages[i]);
  }
  // The component list with rows and its scroll bar.
  ShowPage(*window_, "tab_main", 1);
  auto* list = window_->FindByName<ListView>("download_listview");
  list->SetAdapter(std::make_shared<ComponentRows>(context_->LoadImage("icon_logo:64")));
  // Guards the purpose of the picture: with too few rows it would be saved without a bar.
  ASSERT_FALSE(list->ScrollBarRect().empty());
  Save(*window_, "main_components_list");
  // The folded-out install-directory panel, with a warning.
  ShowPage(*window_, "tab_config", 1);
  window_->FindById(1000)->SetText(u"C:\\Users\\me\\AppData\\Roaming\\Kivelo");
  window_->FindByName("text_choose_install_directory_warning")
      ->SetText(u"空间不足，至少需要1.2 GB！");
  Save(*window_, "main_components_panel");

  // Animation frames over their pages, mid-way through each.
  struct Frame {
    const char* animation;
    int page;
    int frame;
  } frames[] = {{"animate_request_install_menifest", 0, 57},
                {"animate_install2", 3, 5},
                {"animate_install_finished", 4, 40}};
  // Folds the install-directory panel away again, as it was opened for the picture before.
  ShowPage(*window_, "tab_config", 0);
  for (const Frame& f : frames) {
    auto* animation = window_->FindByName<AnimateImage>(f.animation);
    ShowPage(*window_, "tab_main", f.page);
    // In the first case this is the very animation to be drawn, so hiding it must come before the
    // SetVisible(true) that follows.
    window_->FindByName<AnimateImage>("animate_request_install_menifest")->SetVisible(false);
    animation->SetVisible(true);
    animation->SetFrame(f.frame);
    Save(*window_, std::string(f.animation) + "_" + std::to_string(f.frame));
    // Leaves the page without it, so that it cannot show in a later picture.
    animation->SetVisible(false);
  }

  auto box = Load("LAYOUT:xml_messagebox");
  ASSERT_TRUE(box);
  box->FindByName("page_ok_msgtext")->SetText(u"安装程序已经启动！");
  // The notice is saved before the tabs are switched, because the question is on other pages of
  // the same box.
  Save(*box, "messagebox_notice");
  ShowPage(*box, "showSwitch", 1);
  ShowPage(*box, "btnSwitch", 1);
  box->FindByName("page_okcancle_msgtext")->SetText(u"正在安装中，确定要退出吗？");
  Save(*box, "messagebox_question");
  // The translucent corners of the box stay translucent.
  Bitmap surface = box->RenderToBitmap();
  // An alpha below 255 means that the corner was not painted over with an opaque background.
  EXPECT_LT(PixelAt(surface, 0, 0).a, 255);
}

#ifdef KIVELO_HAVE_UI_BUNDLE
// Loads the same layout from the resources built into the program and from the files of the
// fixture, and allows no pixel to differ.
TEST_F(RenderTest, TheCompiledInBundleDrawsTheSameWindow) {
  std::string error;
  auto bundled = CreateInstallerUiContext(&error);
  ASSERT_TRUE(bundled) << error;
  auto window = UiWindow::Load(*bundled, "LAYOUT:xml_mainwnd", &error);
  ASSERT_TRUE(window) << error;
  // The fixture's window had its animation stopped in the set-up. This one needs the same, or the
  // two could be on different frames.
  window->FindByName<AnimateImage>("animate_request_install_menifest")->Stop();
  Bitmap from_bundle = window->RenderToBitmap();
  Bitmap from_files = window_->RenderToBitmap();
  EXPECT_EQ(Compare(from_bundle, from_files).count, 0);
}
#endif

}  // namespace
}  // namespace kivelo::toolkit::test
