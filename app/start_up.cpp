/*
 * Moves the process into the folder of its own executable.
 */
#include "app/start_up.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "util/system_util.h"

namespace kivelo {

bool EnterExecutableDirectory() {
  std::u16string path = ModuleFilePath();
  size_t slash = path.rfind(u'\\');
  // Keeping the trailing backslash makes C:\x.exe give C:\, the root, not the drive's current
  // folder.
  if (slash == std::u16string::npos || !platform::SetWorkingDirectory(path.substr(0, slash + 1))) {
    std::fprintf(stderr, "kivelo-installer: cannot enter the executable's directory\n");
    return false;
  }
  return true;
}

}  // namespace kivelo
