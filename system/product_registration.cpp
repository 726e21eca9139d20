#include "system/product_registration.h"

#include <cstdio>
#include <ctime>

#include "deployment.h"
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
  localtime_r(&now, &local);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return Utf8ToWide(buf);
}

std::u16string Join(std::u16string_view dir, std::u16string_view file) {
  return std::u16string(dir) + u"\\" + std::u16string(file);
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
  info.uninstallString = ReadRegString(*key, u"UninstallString");
  info.urlInfoAbout = ReadRegString(*key, u"UrlInfoAbout");
  return info;
}

bool WriteAppKey(std::u16string_view install_dir, std::u16string_view resource_dir,
                 std::u16string_view game_dir, std::u16string_view version,
                 std::u16string_view data_dir) {
  auto key = OpenRegKey(RegRoot::kCurrentUser, kAppKey, true);
  if (!key) return false;
  if (!resource_dir.empty()) WriteRegString(*key, u"installBiZhiDir", resource_dir);
  if (!game_dir.empty()) WriteRegString(*key, u"kiveloGameDir", game_dir);
  WriteRegString(*key, u"installDir", install_dir);
  WriteRegString(*key, u"UpdateVersion", version);
  WriteRegString(*key, u"ProductVersion", version);
  WriteRegString(*key, u"KiveloAppData", data_dir);
  return true;
}

bool WriteUninstallEntry(std::u16string_view install_dir, std::u16string_view resource_dir,
                         std::u16string_view version) {
  auto key = OpenRegKey(RegRoot::kLocalMachine, kUninstallKey, true);
  if (!key) return false;
  WriteRegString(*key, u"Publisher", u"奇乐奇乐团队");
  WriteRegString(*key, u"DisplayName", u"奇乐奇乐");
  WriteRegString(*key, u"DisplayIcon", Join(install_dir, u"Starter.exe"));
  WriteRegString(*key, u"DisplayVersion", version);
  WriteRegString(*key, u"InstallDate", Today());
  WriteRegString(*key, u"InstallLocation", install_dir);
  WriteRegString(*key, u"ResLocation", resource_dir);
  WriteRegString(*key, u"UninstallString", Join(install_dir, u"uninstall.exe"));
  WriteRegString(*key, u"UrlInfoAbout", deployment::kProductHost);
  return true;
}

bool RemoveUninstallEntry() {
  auto parent = OpenRegKey(RegRoot::kLocalMachine, kUninstallParentKey, false);
  return parent && DeleteRegTree(*parent, u"kivelo");
}

bool WriteRunEntry(std::u16string_view launcher_path) {
  return WriteUserRegString(kRunKey, u"kivelo", launcher_path);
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
