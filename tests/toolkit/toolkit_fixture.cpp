#include "tests/toolkit/toolkit_fixture.h"

#include "ui/installer_ui_context.h"

namespace kivelo::toolkit::test {

std::shared_ptr<DirectoryResourceProvider> InstallerResources(
    std::vector<std::string> extra_roots) {
  extra_roots.push_back(KIVELO_UI_RES_DIR);
#ifdef KIVELO_UI_ARTWORK_DIR
  extra_roots.push_back(KIVELO_UI_ARTWORK_DIR);
#endif
  return std::make_shared<DirectoryResourceProvider>(std::move(extra_roots));
}

bool HaveArtwork() {
#ifdef KIVELO_UI_ARTWORK_DIR
  return true;
#else
  return false;
#endif
}

std::unique_ptr<UiContext> MakeInstallerContext(std::vector<std::string> extra_roots) {
  std::string error;
  auto context =
      UiContext::Create(InstallerResources(std::move(extra_roots)), InstallerUiOptions(), &error);
  // This check doesn't return early, so a failed creation still hands null to the caller, which
  // must test it.
  EXPECT_TRUE(context) << error;
  return context;
}

Pixel PixelAt(const Bitmap& bitmap, int x, int y) {
  uint32_t p = bitmap.at(x, y);
  int a = p >> 24;
  // Undoes premultiplication: a stored 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0 would
  // divide by zero, so it yields 0.
  auto un = [a](int c) { return a == 0 ? 0 : c * 255 / a; };
  return {a, un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff)};
}

void InstallerUiTest::SetUp() {
  if (!HaveArtwork()) GTEST_SKIP() << "the build has no UI artwork (tools/artwork)";
  context_ = MakeInstallerContext();
  ASSERT_TRUE(context_);
}

void MainWindowTest::SetUp() {
  InstallerUiTest::SetUp();
  // A skip or fatal failure returns only from the base SetUp. Without this check Load would
  // dereference a null context_.
  if (IsSkipped() || HasFatalFailure()) return;
  window_ = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window_);
}

void MainWindowTest::StopPageSlides() {
  for (const char* name : {"tab_main", "tab_config"})
    ASSERT_EQ(window_->FindByName(name)->SetAttribute("animateSteps", "0"), AttrResult::kOk);
}

std::unique_ptr<UiWindow> InstallerUiTest::Load(const std::string& layout) {
  std::string error;
  auto window = UiWindow::Load(*context_, layout, &error);
  EXPECT_TRUE(window) << error;
  return window;
}

}  // namespace kivelo::toolkit::test
