// The product's entries in the registry: the application key under the current user, the
// uninstall entry of the machine (32-bit view) and the auto-start value. All strings are
// REG_SZ without a terminating null.
#pragma once

#include <string>
#include <string_view>

namespace kivelo {

inline constexpr char16_t kAppKey[] = u"SOFTWARE\\kivelo";
inline constexpr char16_t kUninstallParentKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr char16_t kUninstallKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\kivelo";
inline constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// What an earlier installation left in the registry; every field empty when absent.
struct InstalledProductInfo {
  std::u16string publisher;
  std::u16string displayName;
  std::u16string displayIcon;
  std::u16string productVersion;
  std::u16string installDate;
  std::u16string installDir;       // normalised: backslashes, no trailing separator
  std::u16string resourceDir;      // normalised
  std::u16string gameDir;          // normalised
  std::u16string uninstallString;  // the uninstaller's path, quoted or not in the registry
  std::u16string urlInfoAbout;
  std::u16string packageName;

  bool operator==(const InstalledProductInfo&) const = default;
};

// Read at start-up on the window thread.
InstalledProductInfo ReadInstalledProduct();

// The writers run on the finishing thread; each returns false when one of its writes failed
// (a hive that cannot be read is never written). Every single write is atomic. Empty resource
// or game directories are not written to the application key. WriteUninstallEntry replaces the
// entry in place (new values first, then the values and subkeys it does not hold are removed),
// so the entry never disappears on the way. The uninstall command and the Run value hold the
// program's path in quotation marks (the system starts them as command lines); a path that
// cannot be quoted is not written (false).
bool WriteAppKey(std::u16string_view install_dir, std::u16string_view resource_dir,
                 std::u16string_view game_dir, std::u16string_view version,
                 std::u16string_view data_dir);
bool WriteUninstallEntry(std::u16string_view install_dir, std::u16string_view resource_dir,
                         std::u16string_view version);
bool RemoveUninstallEntry();
bool WriteRunEntry(std::u16string_view launcher_path);
bool RemoveRunEntry();
std::u16string ReadPackageName();
bool WritePackageName(std::u16string_view name);

}  // namespace kivelo
