/*
 * Loads the main window's layout on top of the engine fixture, and lets tests fetch the manifest,
 * switch tabs and click elements. SetUp must succeed before ShowPage or Click, which use its
 * window. A fatal assertion returns only from the helper it is in, so callers wrap these calls in
 * ASSERT_NO_FATAL_FAILURE.
 */
#include "tests/ui/pages_fixture.h"

#include "toolkit/tab_ctrl.h"
#include "ui/installer_ui_context.h"

namespace kivelo::test {

void PagesTest::SetUp() {
  EngineTest::SetUp();
  std::string error;
  context_ = CreateInstallerUiContext(&error);
  ASSERT_TRUE(context_) << error;
  window_ = toolkit::UiWindow::Load(*context_, "LAYOUT:xml_mainwnd", &error);
  ASSERT_TRUE(window_) << error;
}

void PagesTest::LoadCatalogue(const std::function<void()>& before_manifest) {
  ASSERT_NO_FATAL_FAILURE(StartRepository());
  ASSERT_NO_FATAL_FAILURE(WriteDevConfig());
  // Runs once the config is written but before Initialize, so a test can still change the setup.
  if (before_manifest) {
    ASSERT_NO_FATAL_FAILURE(before_manifest());
  }
  ASSERT_NO_FATAL_FAILURE(Initialize());
  ASSERT_EQ(RequestManifest(), 1);
}

void PagesTest::ShowPage(const char* tab, int index) {
  auto* tabs = window_->FindByName<toolkit::TabCtrl>(tab);
  ASSERT_NE(tabs, nullptr) << tab;
  tabs->SetCurSel(index);
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !tabs->sliding(); }, 5000));
  ASSERT_EQ(tabs->cur_sel(), index);
}

void PagesTest::Click(toolkit::Element* element) {
  ASSERT_NE(element, nullptr);
  const auto& r = element->rect();
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  ASSERT_EQ(window_->HitTest(x, y), element) << element->name() << " is not what is hit";
  window_->OnMouseDown(x, y);
  window_->OnMouseUp(x, y);
}

}  // namespace kivelo::test
