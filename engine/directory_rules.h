// The rules for the three directories the installer asks for (install, wallpaper resources,
// game): their start values, the space each must offer, whether it is asked at all, and what
// a folder picked with the browse button becomes. The main window's directory pages and the
// unattended mode both follow them, so they stay in one place.
//
// Bound to the install service's thread (the window thread), like the service they read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/install_service.h"
#include "engine/module_list.h"
#include "util/path_check.h"

namespace kivelo {

// The order of the rules' rows in directory_rules.cpp.
enum class DirectoryKind { kInstall, kResource, kGame };

inline constexpr int64_t kResourceDirBytes = int64_t(1) << 30;

// Paths are at most 259 characters (the system's path limit); the product places files up to
// this many characters (separator included) below each of its directories, so a directory may
// be at most 259 minus this long. A longer one would install files that nothing can open, and
// would not read back from the registry on the next run.
inline constexpr size_t kInstalledPathReserve = 65;
inline constexpr size_t kMaxDirectoryLength = 259 - kInstalledPathReserve;

// The folder a directory of that kind ends in: "Kivelo", "KiveloResource", "KiveloGame".
std::u16string_view DirectoryFolderName(DirectoryKind kind);

// An earlier installation counts when the leading number of its version is not 0.
bool HasEarlierInstallation(const InstallService& service);
// The earlier installation recorded a game directory: that one is kept, never asked for.
bool GameDirRecorded(const InstallService& service);

// The directory the pages show first: the earlier installation's directory when there is an
// earlier installation and it recorded one, else the suggestion (the roaming application-data
// folder's "Kivelo", DefaultResourceDir(), DefaultGameDir()), which is created. A suggestion
// can be empty (no fixed drive): it is returned as it is.
std::u16string StartDirectory(const InstallService& service, DirectoryKind kind);

// Bytes the directory must be able to take: for the install directory the selected modules'
// unpacked sizes (archives) or package sizes (the rest); 1 GiB for wallpapers; for games the
// game centre's unpacked size cut down to whole GiB, plus 1 GiB, plus 4 GiB. Sums that would
// not fit in 64 bits stay at the largest value, so the space check fails instead of wrapping.
int64_t InstallDirBytes(const ModuleList& modules);
int64_t GameDirBytes(int64_t game_center_unzip_size);
int64_t RequiredBytes(const InstallService& service, DirectoryKind kind);

// The check of a chosen directory, the same for the directory pages and the unattended mode:
// the empty text when `dir` may be used, else the message to show. A directory longer than
// kMaxDirectoryLength is refused before anything is created; otherwise CheckTargetPath runs
// (which creates the directory) with `required_bytes`.
std::u16string CheckDirectory(std::u16string_view dir, int64_t required_bytes);
inline constexpr char16_t kPathTooLongMessage[] = u"路径过长，请选择较短的路径！";

// Whether the directory is asked for and checked: the install directory always, wallpapers
// when the wallpaper module is selected, games when the game centre is selected and the
// earlier installation recorded no game directory.
bool IsDirectoryAsked(const InstallService& service, DirectoryKind kind);

// A folder picked with the browse button: kept when its last component (the text after the
// last backslash) is exactly the kind's folder name, case included; otherwise the folder name
// is appended ("D:\Games" -> "D:\Games\KiveloGame", "D:\" -> "D:\KiveloGame"). Creates
// nothing.
std::u16string ApplyBrowseRule(DirectoryKind kind, std::u16string_view picked);

}  // namespace kivelo
