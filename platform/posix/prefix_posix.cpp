#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/drives.h"
#include "platform/posix/host_files.h"
#include "platform/posix/prefix_internal.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// KIVELO_PREFIX names the prefix itself, while XDG_DATA_HOME and the home directory are only
// bases: with HOME at /home/u and neither variable set, the result is
// /home/u/.local/share/kivelo/prefix. An empty variable counts as unset.
std::string ComputePrefixDir() {
  if (const char* p = std::getenv("KIVELO_PREFIX"); p && *p)
    return fs::absolute(p).lexically_normal();
  std::string data;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    data = x;
  } else {
    data = HomeDir() + "/.local/share";
  }
  return fs::absolute(data + "/kivelo/prefix").lexically_normal();
}

void CreatePrefix(const std::string& prefix) {
  CreateDirectories({prefix, "registry"});
  // Written before the C: paths below are translated to host paths.
  WriteDefaultDriveMap(prefix);
  std::string user = "C:\\users\\" + UserName();
  for (const char* dir :
       {"\\AppData\\Roaming", "\\AppData\\Local\\Temp", "\\Documents", "\\Desktop"}) {
    if (auto host = ToAnchoredHostPath(ToUtf16(user + dir))) CreateDirectories(*host);
  }
  if (auto host = ToAnchoredHostPath(u"C:\\windows\\system32")) CreateDirectories(*host);
  RegSetValueIfAbsent(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Cryptography", u"MachineGuid",
                      RegStringValue(ToUtf16(HostMachineId())), RegView::k64);
}

}  // namespace

std::string PrefixDir() {
  static std::recursive_mutex mutex;
  static std::set<std::string> created;
  std::string prefix = ComputePrefixDir();
  // Held through the creation, so another thread asking for the prefix waits until the setup is
  // done; recursive because the setup comes back here on this thread.
  std::lock_guard lock(mutex);
  // Inserted before creating, so the registry and drive code called from CreatePrefix, which
  // asks for the prefix again on this thread, does not recurse.
  if (created.insert(prefix).second) CreatePrefix(prefix);
  return prefix;
}

std::string PrefixPath(const std::string& relative) { return PrefixDir() + "/" + relative; }

bool SaveKeyFile(GKeyFile* key_file, const std::string& path) {
  gsize len = 0;
  gchar* data = g_key_file_to_data(key_file, &len, nullptr);
  bool ok = ReplaceFile(AnchorAtParent(path), std::string_view(data, len));
  g_free(data);
  g_key_file_free(key_file);
  return ok;
}

}  // namespace kivelo::platform
