#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "platform/drives.h"
#include "platform/utf.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_prefix.h"

namespace kivelo::test {

void SetUpProcessMachine() {
  // Set before anything asks for the prefix. The text must outlive the process's use.
  static std::string variable = "KIVELO_PREFIX=" + PrefixRoot();
  putenv(variable.data());
}

void TearDownProcessMachine() {}

std::u16string NewMachineFolder(const std::string& name) {
  // Drive C of the process's own prefix.
  static std::atomic<int> counter{0};
  std::u16string path = u"C:\\" + platform::ToUtf16(name + "-" + std::to_string(++counter));
  std::filesystem::create_directories(platform::ToHostPath(path).value());
  return path;
}

bool PlantSymlink(const std::string& target, const std::string& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

}  // namespace kivelo::test
