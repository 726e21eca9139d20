#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

// A test may set the version the installer is told, as on the emulated machine.
std::string SystemIniFile() { return PrefixPath("system.ini"); }

std::optional<WindowsVersion> VersionOverride() {
  std::ifstream in(std::filesystem::path(ToUtf16(SystemIniFile())));
  std::string line;
  // A missing file ends the loop at once, so there is no override. Section headers are ignored;
  // the first line starting like "version=6.1" wins and gives major 6, minor 1.
  while (std::getline(in, line)) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(line.c_str(), "version=%u.%u", &major, &minor) == 2)
      return WindowsVersion{major, minor};
  }
  return std::nullopt;
}

}  // namespace

WindowsVersion GetWindowsVersion() {
  if (auto forced = VersionOverride()) return *forced;
  // What the program itself is told, which its manifest decides: it names Windows 7 and 8 and
  // no later system, so Windows 8 and every later one say 6.2 (naming 8.1 or 10 there would
  // make them say 6.3 or 10.0).
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure's size is set before the call.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return WindowsVersion{};
#pragma GCC diagnostic pop
  return WindowsVersion{info.dwMajorVersion, info.dwMinorVersion};
}

bool SetWindowsVersion(WindowsVersion version) {
  // The version line must keep the form VersionOverride scans for.
  std::string text = "[windows]\nversion=" + std::to_string(version.major) + "." +
                     std::to_string(version.minor) + "\n";
  return ReplaceFile(AnchorAtParent(SystemIniFile()), text);
}

std::optional<Guid> NewGuid() {
  GUID g{};
  if (CoCreateGuid(&g) != S_OK) return std::nullopt;
  Guid out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  for (int i = 0; i < 8; ++i) out.data4[i] = g.Data4[i];
  return out;
}

std::u16string ExecutablePath() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  // A truncated path returns the full buffer size, so that case gives an empty string, as failure
  // does.
  if (n == 0 || n >= path.size()) return {};
  return win::FromWide(std::wstring_view(path.data(), n));
}

std::string UserName() {
  wchar_t name[257];
  DWORD size = 257;
  // On success the size includes the terminator, so 1 means an empty name.
  if (GetUserNameW(name, &size) && size > 1) return ToUtf8(win::FromWide(name));
  return "user";
}

std::string HostMachineId() {
  RegValue id;
  // The 64-bit view is named because a 32-bit program's default view of SOFTWARE is redirected
  // elsewhere.
  if (RegGetValue(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Cryptography", u"MachineGuid", &id,
                  RegView::k64) != RegStatus::kOk)
    return {};
  std::u16string text = RegValueUnits(id);
  // Cuts at the first null, since stored strings usually carry their terminator; without one the
  // whole text is kept.
  return ToUtf8(text.substr(0, text.find(u'\0')));
}

void ReturnLargeBlocksWhenFreed() {
  // Nothing to do: the Windows heap gives every block above its virtual-allocation threshold
  // (512 KiB for 32-bit processes, 1 MiB for 64-bit ones) an allocation of its own, released
  // when the block is freed.
}

}  // namespace kivelo::platform
