#include "app/start_up.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/drives.h"
#include "util/system_util.h"

namespace kivelo {

bool EnterExecutableDirectory() {
  std::u16string path = ModuleFilePath();
  size_t slash = path.rfind(u'\\');
  std::optional<std::string> host;
  if (slash != std::u16string::npos) host = platform::ToHostPath(path.substr(0, slash + 1));
  if (!host || chdir(host->c_str()) != 0) {
    std::fprintf(stderr, "kivelo-installer: cannot enter the executable's directory\n");
    return false;
  }
  return true;
}

}  // namespace kivelo
