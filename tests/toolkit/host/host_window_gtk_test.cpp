// The desktop window of the GTK backend on a private display.
#include "toolkit/gtk/host_window_gtk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/canvas.h"

namespace kivelo::toolkit {
namespace {

// A shown window holds its first frame before the loop runs again: what is queued meanwhile
// (a worker's early failure that opens a box) must not be served before the window is seen.
// Its icons (given after that frame) are there too.
TEST(HostWindowGtkTest, TheWindowIsOnScreenWithItsIconsWhenShowReturns) {
  kivelo::test::XSession x;
  ASSERT_TRUE(x.started());
  setenv("DISPLAY", x.display().c_str(), 1);
  std::string error;
  ASSERT_TRUE(InitDisplay(&error)) << error;
  if (!test::HaveArtwork()) GTEST_SKIP() << "the build has no artwork";
  std::unique_ptr<UiContext> context = test::MakeInstallerContext();
  ASSERT_TRUE(context);
  std::unique_ptr<UiWindow> window = UiWindow::Load(*context, "LAYOUT:xml_mainwnd", &error);
  ASSERT_TRUE(window) << error;
  const Size size = window->size();
  std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas(size);
  ASSERT_TRUE(canvas);
  window->Render(*canvas, {0, 0, size.width, size.height});
  const Bitmap expected = canvas->Pixels();

  HostWindow host(*window, nullptr);
  host.Show();
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(host.native().widget), 0, 0,
                                                size.width, size.height);
  ASSERT_NE(shown, nullptr);
  const int channels = gdk_pixbuf_get_n_channels(shown);
  const int stride = gdk_pixbuf_get_rowstride(shown);
  const guchar* pixels = gdk_pixbuf_read_pixels(shown);
  int checked = 0, alike = 0;
  for (int y = 5; y < size.height; y += 20) {
    for (int x = 5; x < size.width; x += 20) {
      const test::Pixel want = test::PixelAt(expected, x, y);
      if (want.a != 255) continue;  // the rounded corners' edge depends on the compositor
      const guchar* got = pixels + y * stride + x * channels;
      ++checked;
      if (std::abs(got[0] - want.r) <= 8 && std::abs(got[1] - want.g) <= 8 &&
          std::abs(got[2] - want.b) <= 8)
        ++alike;
    }
  }
  g_object_unref(shown);

  GList* icons = gtk_window_get_icon_list(GTK_WINDOW(host.native().widget));
  std::vector<int> sizes;
  for (GList* icon = icons; icon; icon = icon->next)
    sizes.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(icon->data)));
  g_list_free(icons);
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));  // smallIcon and bigIcon of the layout

  ASSERT_GT(checked, 200);
  // The animation may have moved on between the two renders: nearly all, not all.
  EXPECT_GE(alike * 100, checked * 95) << alike << " of " << checked << " sampled pixels shown";
}

// The padding GTK's theme gives a button: none under the empty stand-in theme.
int ButtonPadding() {
  GtkWidget* button = g_object_ref_sink(gtk_button_new());
  GtkBorder padding{};
  gtk_style_context_get_padding(gtk_widget_get_style_context(button), GTK_STATE_FLAG_NORMAL,
                                &padding);
  g_object_unref(button);
  return padding.left + padding.right + padding.top + padding.bottom;
}

// GTK starts without the desktop's theme, which the first shown window loads after its first
// frame (for the folder picker), leaving nothing of the stand-in in the environment.
TEST(HostWindowGtkTest, TheDesktopsThemeComesAfterTheFirstFrame) {
  kivelo::test::XSession x;
  ASSERT_TRUE(x.started());
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("GTK_THEME");
  DeferDesktopTheme();
  ASSERT_NE(std::getenv("GTK_THEME"), nullptr);
  std::string error;
  ASSERT_TRUE(InitDisplay(&error)) << error;
  EXPECT_EQ(ButtonPadding(), 0);
  if (!test::HaveArtwork()) GTEST_SKIP() << "the build has no artwork";
  std::unique_ptr<UiContext> context = test::MakeInstallerContext();
  ASSERT_TRUE(context);
  std::unique_ptr<UiWindow> window = UiWindow::Load(*context, "LAYOUT:xml_mainwnd", &error);
  ASSERT_TRUE(window) << error;
  HostWindow host(*window, nullptr);
  host.Show();
  EXPECT_EQ(std::getenv("GTK_THEME"), nullptr);
  EXPECT_GT(ButtonPadding(), 0);
}

TEST(HostWindowGtkTest, AThemeTheUserChoseStays) {
  setenv("GTK_THEME", "Adwaita:dark", 1);
  DeferDesktopTheme();
  EXPECT_STREQ(std::getenv("GTK_THEME"), "Adwaita:dark");
}

}  // namespace
}  // namespace kivelo::toolkit
