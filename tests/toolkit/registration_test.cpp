// What a program adds to the toolkit through its options: element kinds of its own (or in
// place of built-in ones), skin kinds (a scroll-bar skin the list view draws with), the
// origin of its links. Over resources the test writes, so nothing of a real program is used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/test_prefix.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/attr_parse.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"

namespace kivelo::toolkit::test {
namespace {

// Stands for an element kind that the toolkit does not know until a factory is registered for its
// tag.
class Meter : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "meter"; }
};

// Adds no behaviour. It is a type of its own so that a typed lookup can tell it from the built-in
// Text.
class LoudText : public Text {
 public:
  using Text::Text;
};

// A scroll bar of `width` pixels that records the parts it is asked to draw.
class RecordingBar : public ScrollBarSkin {
 public:
  // Anything but a numeric width is refused, with the reason written when the caller passes a
  // string for it.
  bool SetAttribute(std::string_view name, std::string_view value, std::string* why) override {
    auto n = ParseInt(value);
    if (name != "width" || !n) {
      if (why) *why = "only a numeric width";
      return false;
    }
    width_ = *n;
    return true;
  }
  void Draw(Canvas&, const Rect&, int) override {}
  // The list takes the width of its bar from here. The thumb and both rails report the set width,
  // and the other parts are empty.
  Rect PartRect(int part, int, bool) const override {
    return part == kThumb || part == kRailBefore || part == kRailAfter
               ? Rect::FromXywh(0, 0, width_, 10)
               : Rect{};
  }
  void DrawPart(Canvas&, const Rect&, int part, int, bool) const override {
    // The list belongs to the fixture, which is why a const method can add to it. The factory must
    // set the pointer before the first drawing, as it is not checked here.
    drawn->push_back(part);
  }

  std::vector<int>* drawn = nullptr;

 private:
  int width_ = 0;
};

// Ten rows of 40 px are at least 400 px in a list 100 px high, so a scroll bar is needed. The rows
// stay blank because the test looks at the bar alone.
class Rows : public ListAdapter {
 public:
  int GetCount() override { return 10; }
  int GetRowHeight(int, const ListTemplate&) override { return 40; }
  void GetView(int, ItemPanel&, const ListTemplate&) override {}
};

class RegistrationTest : public ::testing::Test {
 protected:
  // Lays out the smallest set of resources a context needs here: an init file that points to a
  // skin file with one scroll bar and one image frame. Tests then change options_ before they call
  // MakeContext.
  void SetUp() override {
    dir_ = kivelo::test::MakeScratchDir("registration");
    for (const char* sub : {"/uidef", "/values", "/layout"})
      std::filesystem::create_directories(dir_ + sub);
    Write("uidef/init.xml", "<UIDEF><skin src=\"values:skin\"/></UIDEF>");
    Write("values/skin.xml",
          "<skin><recordingBar name=\"bar\" width=\"7\"/>"
          "<imgframe name=\"plain\" src=\"png:none\"/></skin>");
    options_.uidef = "uidef:init";
    options_.font_aliases.clear();
    // The factory captures the fixture, so each bar it makes records into the same drawn_.
    options_.skin_classes.emplace("recordingBar", [this](const ImageLoader&) {
      auto bar = std::make_unique<RecordingBar>();
      bar->drawn = &drawn_;
      return bar;
    });
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // context or window reads it.
    std::ofstream(dir_ + "/" + name) << text;
  }
  void WriteLayout(const std::string& name, const std::string& body) {
    Write("layout/" + name + ".xml",
          "<SOUI width=\"100\" height=\"100\"><root>" + body + "</root></SOUI>");
  }
  // Builds from options_ as they stand at the call, so a test can make contexts that differ by
  // what it set in between. A failure is reported but null is still returned, so callers assert on
  // the result.
  std::unique_ptr<UiContext> MakeContext() {
    std::string error;
    auto context = UiContext::Create(
        std::make_shared<DirectoryResourceProvider>(std::vector<std::string>{dir_}), options_,
        &error);
    EXPECT_TRUE(context) << error;
    return context;
  }

  std::string dir_;
  UiContext::Options options_;
  std::vector<int> drawn_;
};

TEST_F(RegistrationTest, RegisteredElementKindsLoadAndReplaceBuiltInOnes) {
  WriteLayout("kinds", "<meter name=\"m\" pos=\"0,0\" size=\"10,10\"/><text name=\"t\"/>");
  std::string error;
  // This context is made before the kinds are registered, which shows that the tag is refused by
  // name and the load fails without them.
  auto plain = MakeContext();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(UiWindow::Load(*plain, "layout:kinds", &error));
  EXPECT_NE(error.find("unknown element <meter>"), std::string::npos) << error;

  options_.element_classes.emplace("meter",
                                   [](UiContext& c) { return std::make_unique<Meter>(&c); });
  // "text" is already a built-in tag; the registered factory takes its place.
  options_.element_classes.emplace("text",
                                   [](UiContext& c) { return std::make_unique<LoudText>(&c); });
  auto context = MakeContext();
  ASSERT_TRUE(context);
  auto window = UiWindow::Load(*context, "layout:kinds", &error);
  ASSERT_TRUE(window) << error;
  auto* meter = window->FindByName<Meter>("m");
  ASSERT_TRUE(meter);
  EXPECT_EQ(meter->rect(), Rect::FromXywh(0, 0, 10, 10));
  EXPECT_TRUE(window->FindByName<LoudText>("t"));
  // Registered later, for windows loaded later.
  context->RegisterElementClass("meter", [](UiContext& c) { return std::make_unique<Text>(&c); });
  // The second factory for "meter" replaces the first, so "m" is now a Text and the lookup for a
  // Meter finds nothing.
  auto again = UiWindow::Load(*context, "layout:kinds", &error);
  ASSERT_TRUE(again) << error;
  EXPECT_FALSE(again->FindByName<Meter>("m"));
}

TEST_F(RegistrationTest, ListDrawsItsBarWithARegisteredScrollBarSkin) {
  WriteLayout("list", "<listview name=\"l\" pos=\"0,0,-0,-0\" sbSkin=\"bar\"/>");
  auto context = MakeContext();
  ASSERT_TRUE(context);
  std::string error;
  auto window = UiWindow::Load(*context, "layout:list", &error);
  ASSERT_TRUE(window) << error;
  auto* list = window->FindByName<ListView>("l");
  ASSERT_TRUE(list);
  // Without rows there is nothing to scroll. With them the bar takes the right 7 px of the 100,
  // from 93 on.
  list->SetAdapter(std::make_shared<Rows>());
  // The bar is as wide as the skin's thumb.
  EXPECT_EQ(list->ScrollBarRect(), (Rect{93, 0, 100, 100}));
  // The picture is dropped; rendering is what makes the list call DrawPart. Both rails come before
  // the thumb, which therefore lies on top.
  window->RenderToBitmap();
  EXPECT_EQ(drawn_, (std::vector<int>{ScrollBarSkin::kRailBefore, ScrollBarSkin::kRailAfter,
                                      ScrollBarSkin::kThumb}));
  // A skin that is no scroll bar is refused, and the list keeps the one it has.
  EXPECT_EQ(list->SetAttribute("sbSkin", "plain"), AttrResult::kBadValue);
  // The refusal leaves its reason on the element, and the width of 7 below shows that the old skin
  // is still in use.
  EXPECT_EQ(list->attribute_error(), "sbSkin must be a scroll-bar skin");
  EXPECT_EQ(list->ScrollBarRect().width(), 7);
}

TEST_F(RegistrationTest, LinksThatArePathsOpenOnTheOrigin) {
  // The order matters: this context is made before the origin is set and so leaves a path as it is
  // written. With an origin a path is appended to it, while a full address is kept.
  auto without = MakeContext();
  options_.link_origin = "https://site.test";
  auto with = MakeContext();
  ASSERT_TRUE(without && with);
  struct Case {
    UiContext* context;
    const char* href;
    const char* url;
  } cases[] = {
      {with.get(), "/terms.html", "https://site.test/terms.html"},
      {with.get(), "https://other.test/x", "https://other.test/x"},
      {without.get(), "/terms.html", "/terms.html"},
  };
  for (const Case& c : cases) {
    Link link(c.context);
    ASSERT_EQ(link.SetAttribute("href", c.href), AttrResult::kOk);
    EXPECT_EQ(link.Url(), c.url) << c.href;
  }
}

}  // namespace
}  // namespace kivelo::toolkit::test
