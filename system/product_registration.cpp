#include "system/product_registration.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "deployment.h"
#include "platform/command_line.h"
#include "platform/utf.h"
#include "util/reg_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

std::u16string AppValue(std::u16string_view name) {
  return ReadRegStringAt(RegRoot::kCurrentUser, kAppKey, name);
}

std::u16string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);  // the C runtime's thread-safe form, arguments swapped
#else
  localtime_r(&now, &local);
#endif
  // Room for three ints of up to 11 characters each and the null.
  char buf[40];
  // tm_year counts from 1900 and tm_mon from 0: 125, 2 and 7 give "20250307".
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return Utf8ToWide(buf);
}

std::u16string Join(std::u16string_view dir, std::u16string_view file) {
  return std::u16string(dir) + u"\\" + std::u16string(file);
}

// The text the system starts a program by: its path in quotation marks, or a blank in the
// directory ("D:\My Apps") would make it start "D:\My.exe" with arguments. Empty for a path
// that cannot be quoted (it holds a quotation mark, which no Windows path does).
std::u16string CommandFor(std::u16string_view program) {
  return platform::BuildCommandLine(program, {}).value_or(u"");
}

// The program a command text starts: quoted as written now, or the whole text as earlier
// versions wrote it, unquoted and without arguments.
std::u16string ProgramOfCommand(std::u16string_view command) {
  if (command.empty() || command[0] != u'"') return std::u16string(command);
  std::vector<std::u16string> args = platform::ParseCommandLine(command);
  return args.empty() ? std::u16string() : args[0];
}

}  // namespace

InstalledProductInfo ReadInstalledProduct() {
  InstalledProductInfo info;
  info.productVersion = AppValue(u"ProductVersion");
  info.installDir = NormalizeDirPath(AppValue(u"installDir"));
  info.resourceDir = NormalizeDirPath(AppValue(u"installBiZhiDir"));
  info.gameDir = NormalizeDirPath(AppValue(u"kiveloGameDir"));
  info.packageName = AppValue(u"installPackageName");
  auto key = OpenRegKey(RegRoot::kLocalMachine, kUninstallKey, false);
  if (!key) return info;
  info.publisher = ReadRegString(*key, u"Publisher");
  info.displayName = ReadRegString(*key, u"DisplayName");
  info.displayIcon = ReadRegString(*key, u"DisplayIcon");
  info.installDate = ReadRegString(*key, u"InstallDate");
  info.uninstallString = ProgramOfCommand(ReadRegString(*key, u"UninstallString"));
  info.urlInfoAbout = ReadRegString(*key, u"UrlInfoAbout");
  return info;
}

bool WriteAppKey(std::u16string_view install_dir, std::u16string_view resource_dir,
                 std::u16string_view game_dir, std::u16string_view version,
                 std::u16string_view data_dir) {
  auto key = OpenRegKey(RegRoot::kCurrentUser, kAppKey, true);
  if (!key) return false;
  bool ok = true;
  // An empty directory is skipped rather than written, so a value from an earlier installation
  // stays in place.
  if (!resource_dir.empty()) ok &= WriteRegString(*key, u"installBiZhiDir", resource_dir);
  if (!game_dir.empty()) ok &= WriteRegString(*key, u"kiveloGameDir", game_dir);
  ok &= WriteRegString(*key, u"installDir", install_dir);
  ok &= WriteRegString(*key, u"UpdateVersion", version);
  ok &= WriteRegString(*key, u"ProductVersion", version);
  ok &= WriteRegString(*key, u"KiveloAppData", data_dir);
  return ok;
}

bool WriteUninstallEntry(std::u16string_view install_dir, std::u16string_view resource_dir,
                         std::u16string_view version) {
  const std::u16string uninstall_command = CommandFor(Join(install_dir, u"uninstall.exe"));
  if (uninstall_command.empty()) return false;
  auto key = OpenRegKey(RegRoot::kLocalMachine, kUninstallKey, true);
  if (!key) return false;
  const std::pair<std::u16string_view, std::u16string> values[] = {
      {u"Publisher", u"奇乐奇乐团队"},
      {u"DisplayName", u"奇乐奇乐"},
      {u"DisplayIcon", Join(install_dir, u"Starter.exe")},
      {u"DisplayVersion", std::u16string(version)},
      {u"InstallDate", Today()},
      {u"InstallLocation", std::u16string(install_dir)},
      {u"ResLocation", std::u16string(resource_dir)},
      {u"UninstallString", uninstall_command},
      {u"UrlInfoAbout", deployment::kProductHost},
  };
  // Value by value over the entry that is there, then what the new entry does not hold goes:
  // every single change is atomic, so a pass cut off at any point leaves an entry.
  bool ok = true;
  for (const auto& [name, text] : values) ok &= WriteRegString(*key, name, text);
  if (!ok) return false;
  std::vector<std::u16string> subkeys;
  std::vector<platform::RegNamedValue> present;
  if (platform::RegEnumKey(key->root, key->path, &subkeys, &present) != platform::RegStatus::kOk)
    return false;
  for (const auto& subkey : subkeys) ok &= DeleteRegTree(*key, subkey);
  for (const auto& value : present) {
    bool wanted = std::any_of(std::begin(values), std::end(values), [&](const auto& v) {
      return platform::FoldCase(v.first) == platform::FoldCase(value.name);
    });
    if (!wanted) ok &= DeleteRegValue(*key, value.name);
  }
  return ok;
}

bool RemoveUninstallEntry() {
  auto parent = OpenRegKey(RegRoot::kLocalMachine, kUninstallParentKey, false);
  // The parent is opened because the tree is deleted by its name below it; a parent that cannot be
  // opened gives false.
  return parent && DeleteRegTree(*parent, u"kivelo");
}

bool WriteRunEntry(std::u16string_view launcher_path) {
  const std::u16string command = CommandFor(launcher_path);
  return !command.empty() && WriteUserRegString(kRunKey, u"kivelo", command);
}

bool RemoveRunEntry() {
  auto key = OpenRegKey(RegRoot::kCurrentUser, kRunKey, false);
  return key && DeleteRegValue(*key, u"kivelo");
}

std::u16string ReadPackageName() { return AppValue(u"installPackageName"); }

bool WritePackageName(std::u16string_view name) {
  return WriteUserRegString(kAppKey, u"installPackageName", name);
}

}  // namespace kivelo
