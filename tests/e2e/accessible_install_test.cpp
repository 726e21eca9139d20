// The window as a screen reader sees it: an AT-SPI client (tests/e2e/atspi_client.py, on a
// private D-Bus session with its own accessibility bus) walks each page's tree, hears the focus
// and the progress move, and installs through the buttons' actions alone.
#include <gtest/gtest.h>

#include <string>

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

TEST(AccessibleInstallTest, InstallsThroughTheAccessibilityTreeAlone) {
  if (Shell("test -x /usr/bin/dbus-run-session && /usr/bin/python3 -c 'import pyatspi'").status !=
      0)
    GTEST_SKIP() << "no AT-SPI client here (scripts/install-deps.sh installs python3-pyatspi)";
  XSession x;
  ASSERT_TRUE(x.started());
  DemoServer demo;
  ASSERT_TRUE(demo.Start(KIVELO_REPO_BUILDER));
  const std::string dir = MakeScratchDir("accessible");
  // The client bounds each of its waits; the whole run takes some seconds more than the
  // installation.
  const ShellRun run =
      Shell(x.Env() + "timeout 240 dbus-run-session -- /usr/bin/python3 '" +
            KIVELO_ATSPI_CLIENT "' '" KIVELO_INSTALLER "' '" + dir + "/installer.log' 2>&1");
  EXPECT_EQ(run.status, 0) << run.out << "\ninstaller:\n"
                           << Shell("tail -c 3000 '" + dir + "/installer.log'").out;
  const InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info.installDir, AddBackslash(AppDataDir()) + u"Kivelo");
  EXPECT_TRUE(FileExists(AddBackslash(info.installDir) + u"Starter.exe"));
}

}  // namespace
}  // namespace kivelo::test
