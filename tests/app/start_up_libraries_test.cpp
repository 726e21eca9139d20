// What the installer's start loads: the network and archive libraries (and the dozens of
// libraries under them) are not among them, so the window's first frame never waits for them.
#include <gtest/gtest.h>

#include "tests/support/shell_command.h"

namespace kivelo::test {
namespace {

TEST(StartUpLibrariesTest, NetworkAndArchiveLibrariesAreNotLoadedAtStart) {
  // The dynamic loader's own list of what it maps before main (what ldd shows), nothing run.
  ShellRun run = Shell("LD_TRACE_LOADED_OBJECTS=1 '" KIVELO_INSTALLER "'");
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_NE(run.out.find("libgtk-3.so"), std::string::npos) << run.out;  // the list is real
  for (const char* library :
       {"libcurl", "libgnutls", "libssh", "libldap", "libarchive", "libxml2", "libicu"}) {
    EXPECT_EQ(run.out.find(library), std::string::npos) << library << " is loaded:\n" << run.out;
  }
}

}  // namespace
}  // namespace kivelo::test
