// A window loaded on a thread of its own: the same window as a plain load gives, built on the
// loading thread, started (its elements' OnCreated hooks, its timers) on the thread that
// finishes it, with the text state handed back, and the same errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/test_prefix.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/animate_image.h"
#include "toolkit/controls.h"
#include "toolkit/text_renderer.h"

namespace kivelo::toolkit::test {
namespace {

// Notes the threads it is made and started on.
class ThreadProbe : public Text {
 public:
  explicit ThreadProbe(UiContext* context) : Text(context), made_on(std::this_thread::get_id()) {}
  void OnCreated() override { started_on = std::this_thread::get_id(); }

  std::thread::id made_on;
  std::thread::id started_on;
};

class WindowLoadingTest : public InstallerUiTest {
 protected:
  void SetUp() override {
    InstallerUiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = kivelo::test::MakeScratchDir("window_loading");
    std::filesystem::create_directories(dir_ + "/layout");
    context_ = MakeInstallerContext({dir_});
    context_->RegisterElementClass("probe",
                                   [](UiContext& c) { return std::make_unique<ThreadProbe>(&c); });
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/layout/" + name + ".xml") << text;
  }

  std::string dir_;
};

// Every element's place and visibility, in tree order.
void Walk(const Element& e, const std::function<void(const Element&)>& visit) {
  visit(e);
  for (const auto& child : e.children()) Walk(*child, visit);
}

TEST_F(WindowLoadingTest, TheMainWindowIsTheOneAPlainLoadGives) {
  // Loaded here first, so the text state starts on this thread and must go over and back.
  auto plain = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(plain);
  std::string error;
  auto loading = UiWindow::LoadInBackground(*context_, "LAYOUT:xml_mainwnd");
  ASSERT_TRUE(loading.started());
  auto window = loading.Finish(&error);
  ASSERT_TRUE(window) << error;
  EXPECT_FALSE(loading.started());

  std::vector<std::string> want, got;
  auto note = [](std::vector<std::string>& out) {
    return [&out](const Element& e) {
      const Rect& r = e.rect();
      out.push_back(e.name() + " " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                    std::to_string(r.width()) + "x" + std::to_string(r.height()) +
                    (e.IsVisibleInTree() ? " shown" : " hidden"));
    };
  };
  Walk(plain->root(), note(want));
  Walk(window->root(), note(got));
  EXPECT_GT(want.size(), 50u);
  EXPECT_EQ(got, want);

  // Drawn on this thread: the same pixels, texts included.
  Bitmap a = plain->RenderToBitmap();
  Bitmap b = window->RenderToBitmap();
  ASSERT_FALSE(a.pixels.empty());
  EXPECT_TRUE(a.pixels == b.pixels);

  // Its waiting animation started here: it plays on this thread's loop.
  auto* request = window->FindByName<AnimateImage>("animate_request_install_menifest");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->playing());
  EXPECT_TRUE(RunLoopUntil([&] { return request->frame() >= 3; }));
}

TEST_F(WindowLoadingTest, ElementsAreMadeOnTheLoadingThreadAndStartedOnTheFinishingOne) {
  Write("probed",
        "<SOUI width=\"100\" height=\"40\"><root>"
        "<probe name=\"p\" pos=\"0,0\" size=\"-1,-1\">文字</probe>"
        "</root></SOUI>");
  auto loading = UiWindow::LoadInBackground(*context_, "layout:probed");
  std::string error;
  auto window = loading.Finish(&error);
  ASSERT_TRUE(window) << error;
  auto* probe = window->FindByName<ThreadProbe>("p");
  ASSERT_TRUE(probe);
  EXPECT_NE(probe->made_on, std::this_thread::get_id());
  EXPECT_EQ(probe->started_on, std::this_thread::get_id());
  EXPECT_GT(probe->rect().width(), 0);  // measured on the loading thread

  // A plain load does both here.
  auto plain = UiWindow::Load(*context_, "layout:probed", &error);
  ASSERT_TRUE(plain) << error;
  probe = plain->FindByName<ThreadProbe>("p");
  EXPECT_EQ(probe->made_on, std::this_thread::get_id());
  EXPECT_EQ(probe->started_on, std::this_thread::get_id());
}

TEST_F(WindowLoadingTest, FaultsAreThoseOfAPlainLoad) {
  Write("broken", "<SOUI width=\"10\" height=\"10\"><root>\n<blink/>\n</root></SOUI>");
  for (const char* name : {"layout:broken", "layout:none_at_all"}) {
    std::string plain_error, error;
    EXPECT_FALSE(UiWindow::Load(*context_, name, &plain_error));
    auto loading = UiWindow::LoadInBackground(*context_, name);
    EXPECT_FALSE(loading.Finish(&error)) << name;
    EXPECT_FALSE(plain_error.empty());
    EXPECT_EQ(error, plain_error);
  }
  std::string error;
  UiWindow::Loading none;
  EXPECT_FALSE(none.Finish(&error));
  EXPECT_EQ(error, "no window is being loaded");
}

TEST_F(WindowLoadingTest, ALoadingNeverFinishedLeavesTheTextStateHere) {
  {
    auto loading = UiWindow::LoadInBackground(*context_, "LAYOUT:xml_mainwnd");
    loading = UiWindow::Loading();  // waited for and dropped
    EXPECT_FALSE(loading.started());
    loading = UiWindow::LoadInBackground(*context_, "LAYOUT:xml_mainwnd");
  }  // likewise
  TextStyle style;
  style.font.face = "sans-serif";
  style.font.size = 12;
  EXPECT_GT(MeasureText("文字", style, 0).width, 0);
  EXPECT_TRUE(Load("LAYOUT:xml_mainwnd"));
}

}  // namespace
}  // namespace kivelo::toolkit::test
