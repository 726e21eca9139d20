// A whole installation through the window, as a user clicks it, against the dev server: the
// waiting page, the component page, the resource page, the progress page, the completion page
// and the finish button.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "system/product_registration.h"
#include "tests/e2e/x_session.h"
#include "tests/support/demo_server.h"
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

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit; !done();
       std::this_thread::sleep_for(100ms)) {
    if (std::chrono::steady_clock::now() > until) return false;
  }
  return true;
}

TEST(WindowInstallTest, InstallsThroughEveryPage) {
  XSession x;
  ASSERT_TRUE(x.started());
  DemoServer demo;
  ASSERT_TRUE(demo.Start(KIVELO_REPO_BUILDER));

  const std::string dir = MakeScratchDir("window");
  const std::string log = dir + "/installer.log";
  Shell("(" + x.Env() + "'" KIVELO_INSTALLER "' > '" + log + "' 2>&1; echo $? > '" + dir +
        "/status') > /dev/null 2>&1 &");
  auto status = [&] {
    std::ifstream in(dir + "/status");
    std::string text;
    std::getline(in, text);
    return text;
  };
  // The end of the installer's diagnostics (the transfers' trace makes them long).
  auto installer_log = [&] { return Shell("tail -c 3000 '" + log + "'").out; };

  const std::string window = x.WaitForWindow("奇乐奇乐安装", 20s);
  ASSERT_FALSE(window.empty()) << installer_log();
  ASSERT_TRUE(x.Capture(window, dir + "/waiting.png"));
  // The waiting page stays at least 4 s (timed in the main window's own tests); then the
  // component page's install button appears at the bottom (a bright blue face where the
  // waiting page is dark).
  auto button_face = [](int r, int g, int b) { return b > 200 && r < 180 && g < 180; };
  ASSERT_TRUE(x.WaitForPixel(window, 170, 350, button_face, 30s)) << installer_log();
  std::this_thread::sleep_for(1s);  // the page slide ends
  ASSERT_TRUE(x.Capture(window, dir + "/components.png"));
  ASSERT_EQ(status(), "") << "the installer ended early";

  // "立刻安装", then "下一步" on the resource page (the demo selects the wallpapers); both sit
  // at the same place at the bottom of their pages.
  ASSERT_TRUE(x.Click(window, 170, 350));
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(x.Capture(window, dir + "/resources.png"));
  ASSERT_TRUE(x.Click(window, 170, 349));

  // The completion page sends the channel report last.
  const std::string reports = demo.reports_path();
  ASSERT_TRUE(WaitFor(
      [&] {
        auto lines = Lines(reports);
        return !lines.empty() && lines.back().find("/channel/save") != std::string::npos;
      },
      90s))
      << installer_log();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(x.Capture(window, dir + "/done.png"));
  const InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info.installDir, AddBackslash(AppDataDir()) + u"Kivelo");
  EXPECT_TRUE(FileExists(AddBackslash(info.installDir) + u"Starter.exe"));
  EXPECT_TRUE(status().empty()) << "the installer ended before the finish button";

  ASSERT_TRUE(x.Click(window, 170, 349));  // "立即体验"
  ASSERT_TRUE(WaitFor([&] { return !status().empty(); }, 10s)) << installer_log();
  EXPECT_EQ(status(), "1") << installer_log();
}

}  // namespace
}  // namespace kivelo::test
