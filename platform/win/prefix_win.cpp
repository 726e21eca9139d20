#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/prefix.h"
#include "platform/utf.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

// On Windows the machine is the real one: the prefix keeps only the installer's own settings
// (the Windows version a test asks for). $KIVELO_PREFIX, else %LOCALAPPDATA%\kivelo\prefix.
fs::path ComputePrefixDir() {
  if (const wchar_t* p = _wgetenv(L"KIVELO_PREFIX"); p && *p)
    return fs::absolute(fs::path(p)).lexically_normal();
  wchar_t* local = nullptr;
  fs::path base;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) == S_OK) base = local;
  CoTaskMemFree(local);
  return (base / L"kivelo" / L"prefix").lexically_normal();
}

}  // namespace

std::string PrefixDir() {
  static std::mutex mutex;
  static std::set<fs::path> created;
  fs::path prefix = ComputePrefixDir();
  std::lock_guard lock(mutex);
  if (created.insert(prefix).second) {
    std::error_code ec;
    fs::create_directories(prefix, ec);
  }
  return ToUtf8(prefix.u16string());
}

std::string PrefixPath(const std::string& relative) { return PrefixDir() + "\\" + relative; }

}  // namespace kivelo::platform
