/*
 * Decides whether a directory can be written to and picks default ones. CheckTargetPath goes from
 * cheap to costly: the text alone, then free space, then a real file created in the directory;
 * PathCheckMessage turns its code into text for the user. The default directories start from the
 * fixed drive with the most free space, while ResolveDataDir puts a list of candidates through
 * CheckTargetPath and keeps the first that passes. That kept path is the only state here, guarded
 * by a mutex.
 */
#include "util/path_check.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "util/file_util.h"
#include "util/reg_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// The backslash is left out because it separates directories, while a forward slash is refused.
constexpr std::u16string_view kForbiddenChars = u"/:\"?<>|*";

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Creates a file named after a new GUID in the directory (creating the directory first) and
// removes it again; true when that worked. A probe asks for no durability: it is not written
// and synced to disk as a kept file is (the window asks this before its first frame).
bool ProbeWritable(std::u16string_view path) {
  // The fresh GUID keeps the probe from opening, and then deleting, a file that was already there.
  std::u16string probe = AddBackslash(path) + NewGuidText() + u".tmp";
  platform::File file = platform::OpenForAppend(probe);
  if (!file.is_open()) return false;
  file.Close();
  DeleteTree(probe);
  return true;
}

std::u16string DefaultDirNamed(std::u16string_view folder) {
  char16_t letter = FindRoomiestFixedDrive();
  std::u16string system = platform::SpecialFolderPath(platform::SpecialFolder::kSystem);
  if (letter == 0 || system.empty()) return {};
  // On the system drive the suggestion goes below the application data directory instead of the
  // root. With C: as the system drive and D: the roomiest, "KiveloGame" gives "D:\KiveloGame".
  if (letter == system[0]) return AddBackslash(AppDataDir()) + std::u16string(folder);
  return std::u16string(1, letter) + u":\\" + std::u16string(folder);
}

std::mutex data_dir_mutex;
// Empty means not found yet, so a failed search is repeated on the next call. Read and written
// only under data_dir_mutex.
std::u16string data_dir;

}  // namespace

PathCheck CheckPathSyntax(std::u16string_view path) {
  if (path.empty()) return PathCheck::kEmpty;
  if (path.size() == 1) return PathCheck::kBadPath;
  if (!IsDriveLetter(path[0])) return PathCheck::kBadDrive;
  if (path[1] != u':') return PathCheck::kBadPath;
  // The search starts after "X:" because the drive's own colon would count as forbidden; a second
  // colon, as in "C:\a:b", is refused.
  const std::u16string_view rest = path.substr(2);
  // Control characters, like the characters Windows forbids in names: a line break in a
  // directory would reach registry value names and command lines.
  if (rest.find_first_of(kForbiddenChars) != std::u16string_view::npos ||
      std::any_of(rest.begin(), rest.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; })) {
    return PathCheck::kIllegalChar;
  }
  return PathCheck::kOk;
}

PathCheck CheckTargetPath(std::u16string_view path, int64_t required_bytes) {
  if (PathCheck syntax = CheckPathSyntax(path); syntax != PathCheck::kOk) return syntax;
  if (required_bytes != 0) {
    // Unknown space does not fail the check; the write test below still decides. Free space equal
    // to the requirement is enough.
    auto space = QueryDiskSpace(path);
    if (space && space->free_bytes < required_bytes) return PathCheck::kNoSpace;
  }
  return ProbeWritable(path) ? PathCheck::kOk : PathCheck::kNotWritable;
}

std::u16string PathCheckMessage(PathCheck code, int64_t required_bytes) {
  switch (code) {
    case PathCheck::kEmpty:
      return u"路径不能为空！";
    case PathCheck::kBadDrive:
      return u"无效的磁盘符号！";
    case PathCheck::kBadPath:
      return u"无效的路径！";
    case PathCheck::kIllegalChar:
      return u"路径包含非法字符！";
    case PathCheck::kNoSpace:
      return u"空间不足，至少需要" + FormatByteSize(required_bytes) + u"！";
    case PathCheck::kNotWritable:
      return u"所选路径没有写文件权限！";
    default:
      return {};
  }
}

// A larger unit takes over once the smaller one would pass 1000, not 1024: 1000 gives "1000B",
// 1001 gives "0.98KB", 1024000 gives "1000.00KB" and 1024001 gives "0.98MB".
std::u16string FormatByteSize(int64_t bytes) {
  char buf[64];
  if (bytes < 0) {
    std::snprintf(buf, sizeof buf, "%dB", static_cast<int32_t>(static_cast<uint32_t>(bytes)));
  } else if (bytes > 1048576000LL) {
    std::snprintf(buf, sizeof buf, "%.2fGB", double(bytes) / 1073741824.0);
  } else if (bytes > 1024000LL) {
    std::snprintf(buf, sizeof buf, "%.2fMB", double(bytes) / 1048576.0);
  } else if (bytes > 1000) {
    std::snprintf(buf, sizeof buf, "%.2fKB", double(bytes) / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%dB", static_cast<int>(bytes));
  }
  return Utf8ToWide(buf);
}

std::optional<DiskSpace> QueryDiskSpace(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  auto space = platform::GetDriveSpace(path[0]);
  if (!space) return std::nullopt;
  return DiskSpace{space->free_bytes, space->total_bytes};
}

char16_t FindRoomiestFixedDrive() {
  uint32_t mask = platform::LogicalDriveMask();
  char16_t best = 0;
  int64_t best_free = 0;
  // Bit 0 stands for A:, so a mask of 0x0C visits C: and D:.
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    char16_t letter = char16_t(u'A' + i);
    if (platform::GetDriveType(letter) != platform::DriveType::kFixed) continue;
    auto space = QueryDiskSpace(std::u16string(1, letter));
    if (!space) continue;
    // Because best_free starts at 0 and the comparison is strict, a drive with no free bytes is
    // never picked.
    if (space->free_bytes > best_free) {
      best = letter;
      best_free = space->free_bytes;
    }
  }
  return best;
}

std::u16string DefaultResourceDir() { return DefaultDirNamed(u"KiveloResource"); }
std::u16string DefaultGameDir() { return DefaultDirNamed(u"KiveloGame"); }

std::u16string ResolveDataDir() {
  std::lock_guard lock(data_dir_mutex);
  if (!data_dir.empty()) return data_dir;
  // In order of preference: a directory named in the registry wins over Documents, and application
  // data is the last resort.
  const std::u16string candidates[] = {
      NormalizeDirPath(
          ReadRegStringAt(RegRoot::kCurrentUser, u"SOFTWARE\\kivelo", u"KiveloAppData")),
      AddBackslash(DocumentsDir()) + u"Kivelo",
      AddBackslash(AppDataDir()) + u"KiveloAppData",
  };
  for (const auto& dir : candidates) {
    if (dir.empty()) continue;
    // The result is ignored because CheckTargetPath decides; its 0 leaves out the space
    // requirement.
    CreateDirectoryTree(dir);
    if (CheckTargetPath(dir, 0) == PathCheck::kOk) {
      data_dir = dir;
      break;
    }
  }
  return data_dir;
}

void ForgetDataDirForTesting() {
  std::lock_guard lock(data_dir_mutex);
  data_dir.clear();
}

}  // namespace kivelo
