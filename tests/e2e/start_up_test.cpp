// The installer started without options, on a real (virtual) display: the single-instance
// notice is a real window that a click ends, and without a display it says so and ends.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/instance_guard.h"
#include "tests/e2e/x_session.h"
#include "tests/support/file_events.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_prefix.h"

namespace kivelo {
namespace {

using namespace std::chrono_literals;

// Counts the nearly white pixels of a PNG inside a rectangle.
int WhitePixels(const std::string& png, int left, int top, int right, int bottom) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  int count = 0;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = top; y < bottom && y < cairo_image_surface_get_height(image); ++y) {
      for (int x = left; x < right && x < cairo_image_surface_get_width(image); ++x) {
        const unsigned char* p = data + y * stride + x * 4;  // B G R A
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++count;
      }
    }
  }
  cairo_surface_destroy(image);
  return count;
}

TEST(StartUpTest, ASecondInstallerShowsTheNoticeAndEndsWith0) {
  test::XSession x;
  ASSERT_TRUE(x.started());
  bool running = false;
  auto first = platform::AcquireInstanceGuard("kiveloinstaller2.0", &running);
  ASSERT_TRUE(first) << "the test holds the guard in the first installer's place";

  const std::string dir = test::MakeScratchDir("second");
  const std::string log = dir + "/installer.log";
  // The installer runs in the background (nothing of it holds the shell's output open); its
  // exit status lands in a file.
  test::Shell("(" + x.Env() + "'" KIVELO_INSTALLER "' > '" + log + "' 2>&1; echo $? > '" + dir +
              "/status') > /dev/null 2>&1 &");
  const std::string box = x.WaitForWindow("mesagebox", 15s);
  ASSERT_FALSE(box.empty()) << test::Shell("cat '" + log + "'").out;

  // The box is 320x150 with the message centred in its upper part and one button below.
  const std::string shot = dir + "/notice.png";
  ASSERT_TRUE(x.Capture(box, shot));
  EXPECT_GT(WhitePixels(shot, 65, 18, 265, 68), 30) << "no message drawn";
  EXPECT_EQ(WhitePixels(shot, 0, 0, 320, 14), 0) << "the title is shown nowhere";

  ASSERT_TRUE(x.Click(box, 160, 107));  // "确定"
  std::string status;
  test::WaitForFileChange(
      dir,
      [&] {
        status = test::Shell("cat '" + dir + "/status' 2>/dev/null").out;
        return !status.empty();
      },
      10s);
  EXPECT_EQ(status, "0\n") << test::Shell("cat '" + log + "'").out;
  EXPECT_TRUE(x.WaitForWindow("mesagebox", 0ms).empty());
}

TEST(StartUpTest, WithoutADisplayItSaysSoAndEnds) {
  test::ShellRun run = test::Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" KIVELO_INSTALLER "'");
  EXPECT_EQ(run.status, 9);
  EXPECT_NE(run.out.find("cannot open the display"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace kivelo
