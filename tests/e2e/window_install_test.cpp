// A whole installation through the window against the dev server, as a user clicks it and as
// a user with the keyboard alone does it: the waiting page, the component page, the resource
// page, the progress page, the completion page and the finish button.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/instance_guard.h"
#include "platform/known_folders.h"
#include "system/product_registration.h"
#include "tests/e2e/x_session.h"
#include "tests/support/demo_server.h"
#include "tests/support/file_events.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The installer started on its own display against the demo repository, with what both
// installations check.
class WindowInstallTest : public ::testing::Test {
 protected:
  // On a screen at `gdk_scale` (GDK_SCALE): the same layout in that many pixels per layout
  // pixel; the test's coordinates stay layout pixels.
  explicit WindowInstallTest(int gdk_scale = 1) : x_(gdk_scale) {}

  void SetUp() override {
    ASSERT_TRUE(x_.started());
    ASSERT_TRUE(demo_.Start(KIVELO_REPO_BUILDER));
    dir_ = MakeScratchDir("window");
    log_ = dir_ + "/installer.log";
    // No application to open links with and no session bus to ask for one, whatever this
    // machine has: a link cannot open here. (The MIME database stays: images need it.)
    const std::string xdg = dir_ + "/xdg";
    Shell("mkdir -p '" + xdg + "' && ln -s /usr/share/mime '" + xdg + "/mime'");
    const std::string no_link_handler = "XDG_DATA_DIRS='" + xdg + "' XDG_DATA_HOME='" + xdg +
                                        "' DBUS_SESSION_BUS_ADDRESS=unix:path='" + xdg + "/bus' ";
    // The installer runs in the foreground of the background subshell (a command started in
    // the background would ignore SIGINT); its id lands in a file before it starts.
    Shell("(" + x_.Env() + no_link_handler + "sh -c 'echo $$ > \"$0\"; exec \"$1\"' '" + dir_ +
          "/pid' '" KIVELO_INSTALLER "' > '" + log_ + "' 2>&1; echo $? > '" + dir_ +
          "/status') > /dev/null 2>&1 &");
    window_ = x_.WaitForWindow("奇乐奇乐安装", 20s);
    ASSERT_FALSE(window_.empty()) << installer_log();
  }
  // The installer's exit status; empty while it runs.
  std::string status() const { return FirstLine(dir_ + "/status"); }
  pid_t pid() const { return pid_t(std::stol("0" + FirstLine(dir_ + "/pid"))); }
  static std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
  }
  // The end of the installer's diagnostics (the transfers' trace makes them long).
  std::string installer_log() const { return Shell("tail -c 3000 '" + log_ + "'").out; }
  // The waiting page stays at least 4 s (timed in the main window's own tests); then the
  // component page's install button appears at the bottom (a bright blue face where the
  // waiting page is dark).
  void WaitForComponentPage() {
    auto button_face = [](int r, int g, int b) { return b > 200 && r < 180 && g < 180; };
    ASSERT_TRUE(x_.WaitForPixel(window_, 170, 350, button_face, 30s)) << installer_log();
    ASSERT_NO_FATAL_FAILURE(WaitForPageAtRest());
  }
  // After "立刻安装": the resource page, whose top has no check box where the component list's
  // first (ticked) row has one.
  void WaitForResourcePage() {
    ASSERT_TRUE(x_.WaitForPixel(window_, kCheckX, kFirstCheckY, unticked, 10s)) << installer_log();
    ASSERT_NO_FATAL_FAILURE(WaitForPageAtRest());
  }
  // A page that slides in takes no clicks until it rests; its pictures are of the page at rest.
  // The band of the pages' buttons settles then (the full-window animations leave it be).
  void WaitForPageAtRest() {
    ASSERT_TRUE(x_.WaitForStill(window_, 320, 380, 10s)) << "the page keeps moving";
  }
  // The completion page sends the channel report last.
  void WaitForCompletionPage() {
    ASSERT_NO_FATAL_FAILURE(WaitForReport());
    ASSERT_NO_FATAL_FAILURE(WaitForPageAtRest());
  }
  void WaitForReport() {
    const std::string reports = demo_.reports_path();
    ASSERT_TRUE(WaitForFileChange(
        std::filesystem::path(reports).parent_path(),
        [&] {
          auto lines = Lines(reports);
          return !lines.empty() && lines.back().find("/channel/save") != std::string::npos;
        },
        90s))
        << installer_log();
  }
  void ExpectInstalled() {
    const InstalledProductInfo info = ReadInstalledProduct();
    EXPECT_EQ(info.installDir, AddBackslash(AppDataDir()) + u"Kivelo");
    EXPECT_TRUE(FileExists(AddBackslash(info.installDir) + u"Starter.exe"));
    EXPECT_TRUE(status().empty()) << "the installer ended before the finish button";
  }
  void ExpectEndsWithCode(const std::string& code, std::chrono::seconds limit = 10s) {
    ASSERT_TRUE(WaitForFileChange(
        dir_, [&] { return !status().empty(); }, limit))
        << installer_log();
    EXPECT_EQ(status(), code) << installer_log();
  }
  // Every page clicked through, a picture of each left in the test's folder.
  void InstallThroughEveryPage();

  // A component row's check box (the first row's, and the third's): ticked, the accent colour;
  // unticked, dark.
  static constexpr int kCheckX = 20 + 2 + 5 + 12;
  static constexpr int kFirstCheckY = 30 + 48 + 2 + 23 + 12;
  static constexpr int kThirdCheckY = kFirstCheckY + 2 * 71;
  static bool ticked(int r, int g, int b) { return b > 180 && r > 60 && g > 60 && b > r; }
  static bool unticked(int r, int g, int b) { return !ticked(r, g, b); }

  XSession x_;
  DemoServer demo_;
  std::string dir_;
  std::string log_;
  std::string window_;
};

void WindowInstallTest::InstallThroughEveryPage() {
  ASSERT_TRUE(x_.Capture(window_, dir_ + "/waiting.png"));
  ASSERT_NO_FATAL_FAILURE(WaitForComponentPage());
  ASSERT_TRUE(x_.Capture(window_, dir_ + "/components.png"));
  ASSERT_EQ(status(), "") << "the installer ended early";

  // The close button asks; "继续安装" goes on. The button the pointer left for the box must
  // not keep its hover look (red) once the box is gone.
  auto red = [](int r, int g, int b) { return r > 180 && g < 120 && b < 140; };
  ASSERT_TRUE(x_.Click(window_, 325, 15));
  const std::string box = x_.WaitForWindow("mesagebox", 10s);
  ASSERT_FALSE(box.empty()) << installer_log();
  ASSERT_TRUE(x_.Click(box, 235, 107));  // "继续安装"
  ASSERT_TRUE(x_.WaitForWindowGone("mesagebox", 10s)) << installer_log();
  EXPECT_TRUE(x_.WaitForPixel(  // left of the cross, on the button's face
      window_, 317, 15, [&](int r, int g, int b) { return !red(r, g, b); }, 5s));

  // "立刻安装", then "下一步" on the resource page (the demo selects the wallpapers); both sit
  // at the same place at the bottom of their pages.
  ASSERT_TRUE(x_.Click(window_, 170, 350));
  ASSERT_NO_FATAL_FAILURE(WaitForResourcePage());
  ASSERT_TRUE(x_.Capture(window_, dir_ + "/resources.png"));
  ASSERT_TRUE(x_.Click(window_, 170, 349));

  ASSERT_NO_FATAL_FAILURE(WaitForCompletionPage());
  ASSERT_TRUE(x_.Capture(window_, dir_ + "/done.png"));
  ExpectInstalled();

  ASSERT_TRUE(x_.Click(window_, 170, 349));  // "立即体验"
  ExpectEndsWithCode("1");
}

TEST_F(WindowInstallTest, InstallsThroughEveryPage) { InstallThroughEveryPage(); }

// At 200 % (GDK_SCALE=2) the window is twice as large in pixels, and its clicks land on the
// same elements as at 100 %.
class WindowInstallAtDoubleScaleTest : public WindowInstallTest {
 protected:
  WindowInstallAtDoubleScaleTest() : WindowInstallTest(2) {}
};

TEST_F(WindowInstallAtDoubleScaleTest, InstallsThroughEveryPage) {
  const std::string geometry = Shell(x_.Env() + "xdotool getwindowgeometry --shell " + window_).out;
  EXPECT_NE(geometry.find("\nWIDTH=680\nHEIGHT=840\n"), std::string::npos) << geometry;
  InstallThroughEveryPage();
}

// The same installation with keys alone: the pointer never moves into the window. Without a
// window manager the window takes the keyboard focus itself when it is shown, and again when
// a box over it closes.
TEST_F(WindowInstallTest, InstallsWithTheKeyboardOnly) {
  ASSERT_NO_FATAL_FAILURE(WaitForComponentPage());
  // The third row (桌面皮肤) starts unticked.
  ASSERT_TRUE(x_.WaitForPixel(window_, kCheckX, kThirdCheckY, unticked, 5s));

  // Tab past the caption's two buttons to the list, down to the third row, Space ticks it and
  // Space again unticks it (the installation stays the demo's default one).
  ASSERT_TRUE(x_.Keys("Tab Tab Tab Down Down space"));
  EXPECT_TRUE(x_.WaitForPixel(window_, kCheckX, kThirdCheckY, ticked, 10s)) << installer_log();
  ASSERT_TRUE(x_.Keys("space"));
  EXPECT_TRUE(x_.WaitForPixel(window_, kCheckX, kThirdCheckY, unticked, 10s)) << installer_log();
  ASSERT_TRUE(x_.Capture(window_, dir_ + "/keyboard-list.png"));

  // On to the terms-of-use link past the install button and the box before it: Enter opens
  // it, and where nothing can open a link (this display has no desktop) a line says so. Then
  // Shift+Tab back to the list, where Enter is the page's own again.
  ASSERT_TRUE(x_.Keys("Tab Tab Tab Return"));
  EXPECT_TRUE(WaitForFileChange(
      dir_,
      [&] {
        return Shell("grep -a 'cannot open https://.*/templates/protocol.html' '" + log_ + "'")
                   .status == 0;
      },
      10s))
      << installer_log();
  ASSERT_TRUE(x_.Keys("shift+Tab shift+Tab shift+Tab"));

  // Esc asks the close question; Enter there is "继续安装".
  ASSERT_TRUE(x_.Keys("Escape"));
  ASSERT_FALSE(x_.WaitForWindow("mesagebox", 10s).empty()) << installer_log();
  ASSERT_TRUE(x_.Keys("Return"));
  ASSERT_TRUE(x_.WaitForWindowGone("mesagebox", 10s)) << installer_log();
  ASSERT_EQ(status(), "") << "the installer ended";

  // Enter: "立刻安装" (the resource page comes: the ticked row's box is gone from there),
  // then Enter: "下一步".
  ASSERT_TRUE(x_.Keys("Return"));
  ASSERT_NO_FATAL_FAILURE(WaitForResourcePage());
  ASSERT_TRUE(x_.Keys("Return"));

  ASSERT_NO_FATAL_FAILURE(WaitForCompletionPage());
  ExpectInstalled();
  ASSERT_TRUE(x_.Keys("Return"));  // "立即体验"
  ExpectEndsWithCode("1");
}

// SIGTERM (what a session's end or a service manager sends): the window ends as its close
// does, with its own code; nothing is left in the temporary directory and the single-instance
// guard is free.
class WindowEndRequestTest : public WindowInstallTest {
 protected:
  void EndWithSigterm() {
    ASSERT_EQ(kill(pid(), SIGTERM), 0);
    ExpectEndsWithCode("12", 20s);
    EXPECT_TRUE(x_.WaitForWindow("mesagebox", 0ms).empty());
    EXPECT_EQ(EntriesBelow(temp_), std::vector<std::string>{});
    bool running = false;
    EXPECT_TRUE(platform::AcquireInstanceGuard("kiveloinstaller2.0", &running))
        << "the single-instance guard is still held";
  }
  const std::string temp_ = platform::ToHostPath(platform::TempDirectory()).value();
};

// In the middle of a download the server holds up: the transfer is cut, well before the stall
// would end.
TEST_F(WindowEndRequestTest, MidDownload) {
  ASSERT_TRUE(
      demo_.server().SetFault("/install/packages/Main-2.1.0.7z", "stall=2000&stall_ms=60000"));
  ASSERT_NO_FATAL_FAILURE(WaitForComponentPage());
  ASSERT_TRUE(x_.Click(window_, 170, 350));  // "立刻安装"
  ASSERT_NO_FATAL_FAILURE(WaitForResourcePage());
  ASSERT_TRUE(x_.Click(window_, 170, 349));  // "下一步"
  ASSERT_TRUE(WaitForFileChange(
      temp_,
      [&] {
        for (const std::string& entry : EntriesBelow(temp_)) {
          if (entry.ends_with(".temp")) return true;
        }
        return false;
      },
      30s))
      << installer_log();
  EndWithSigterm();
}

// With the close question up: the box goes with the window (its own loop would otherwise wait
// for an answer), and the package files the module list made go.
TEST_F(WindowEndRequestTest, WithAQuestionUp) {
  ASSERT_NO_FATAL_FAILURE(WaitForComponentPage());
  ASSERT_FALSE(EntriesBelow(temp_).empty()) << "no package files made";
  ASSERT_TRUE(x_.Click(window_, 325, 15));  // the close button asks
  ASSERT_FALSE(x_.WaitForWindow("mesagebox", 10s).empty()) << installer_log();
  EndWithSigterm();
}

}  // namespace
}  // namespace kivelo::test
