#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/drives.h"
#include "platform/drives_internal.h"
#include "platform/posix/host_files.h"
#include "platform/posix/prefix_internal.h"
#include "platform/prefix.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

// Apart from "/" itself, root carries no trailing slash; the prefix comparisons and cuts in
// FromHostPath depend on that.
struct Drive {
  std::string root;  // absolute, normalised host directory
  DriveType type = DriveType::kFixed;
  std::optional<int64_t> free_limit;
};

using DriveMap = std::array<std::optional<Drive>, 26>;

constexpr const char* kDriveMapComment =
    " Drive letters of this prefix. path: host directory (relative: inside the prefix);\n"
    " type: fixed, removable, remote, cdrom or ramdisk; free: optional cap on the free bytes\n"
    " reported, as a disk quota would give.";

struct TypeName {
  DriveType type;
  const char* name;
};
constexpr TypeName kTypeNames[] = {
    {DriveType::kFixed, "fixed"},     {DriveType::kRemovable, "removable"},
    {DriveType::kRemote, "remote"},   {DriveType::kCdRom, "cdrom"},
    {DriveType::kRamDisk, "ramdisk"},
};

std::optional<DriveType> ParseType(const char* name) {
  for (const auto& t : kTypeNames) {
    if (g_ascii_strcasecmp(t.name, name) == 0) return t.type;
  }
  return std::nullopt;
}

const char* TypeToName(DriveType type) {
  for (const auto& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return "fixed";
}

std::string DriveMapFile(const std::string& prefix) { return prefix + "/drives.ini"; }

DriveMap ParseDriveMap(const std::string& prefix, const std::string& text) {
  DriveMap map;
  GKeyFile* kf = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_data(kf, text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
    g_printerr("kivelo: %s/drives.ini: %s\n", prefix.c_str(), error->message);
    g_error_free(error);
    g_key_file_free(kf);
    return map;
  }
  gsize n = 0;
  gchar** groups = g_key_file_get_groups(kf, &n);
  for (gsize i = 0; i < n; ++i) {
    std::string group = groups[i];
    if (group.size() != 1 || DriveLetterIndex(char16_t(group[0])) < 0) continue;
    gchar* path = g_key_file_get_string(kf, groups[i], "path", nullptr);
    gchar* type = g_key_file_get_string(kf, groups[i], "type", nullptr);
    if (path != nullptr && *path != '\0') {
      Drive d;
      fs::path p(path);
      d.root = (p.is_absolute() ? p : fs::path(prefix) / p).lexically_normal().string();
      if (d.root.size() > 1 && d.root.back() == '/') d.root.pop_back();
      d.type = type ? ParseType(type).value_or(DriveType::kFixed) : DriveType::kFixed;
      if (g_key_file_has_key(kf, groups[i], "free", nullptr)) {
        d.free_limit = g_key_file_get_int64(kf, groups[i], "free", nullptr);
      }
      map[DriveLetterIndex(char16_t(group[0]))] = d;
    }
    g_free(path);
    g_free(type);
  }
  g_strfreev(groups);
  g_key_file_free(kf);
  return map;
}

std::string ReadText(const std::string& path) {
  gchar* contents = nullptr;
  gsize len = 0;
  // An unreadable or missing file reads as empty text, which lets UpdateDriveMap start a new map.
  if (!g_file_get_contents(path.c_str(), &contents, &len, nullptr)) return {};
  std::string text(contents, len);
  g_free(contents);
  return text;
}

// The map, re-read only when drives.ini changes.
DriveMap LoadDriveMap() {
  static std::mutex mutex;
  static std::string cached_file;
  static struct stat cached_stat {};
  static DriveMap cached;
  std::string prefix = PrefixDir();
  std::string file = DriveMapFile(prefix);
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return {};
  std::lock_guard lock(mutex);
  // The inode catches a replaced file even when size and time match. The stat was taken before the
  // read, so if the file changes in between, the stored stat is the older one and the next call
  // parses again.
  if (file != cached_file || st.st_ino != cached_stat.st_ino || st.st_size != cached_stat.st_size ||
      st.st_mtim.tv_sec != cached_stat.st_mtim.tv_sec ||
      st.st_mtim.tv_nsec != cached_stat.st_mtim.tv_nsec) {
    cached = ParseDriveMap(prefix, ReadText(file));
    cached_file = file;
    cached_stat = st;
  }
  // The copy is made while the lock is held, so callers can use their map without locking.
  return cached;
}

std::optional<Drive> FindDrive(char16_t letter) {
  int i = DriveLetterIndex(letter);
  if (i < 0) return std::nullopt;
  return LoadDriveMap()[i];
}

// Finds the entry of `dir` whose name equals `name` without regard to case.
std::optional<std::string> FindCaseless(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  // Both sides are folded before comparing. If several entries differ only in case, the first one
  // readdir returns wins.
  std::u16string want = FoldCase(ToUtf16(name));
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (FoldCase(ToUtf16(e->d_name)) == want) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool UpdateDriveMap(char16_t letter, const Drive* drive) {
  int i = DriveLetterIndex(letter);
  if (i < 0) return false;
  std::string prefix = PrefixDir();
  std::string file = DriveMapFile(prefix);
  FileLock lock(file + ".lock", true);
  if (!lock.locked()) return false;
  GKeyFile* kf = g_key_file_new();
  std::string text = ReadText(file);
  g_key_file_load_from_data(kf, text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  std::string group(1, char('A' + i));
  g_key_file_remove_group(kf, group.c_str(), nullptr);
  if (drive != nullptr) {
    g_key_file_set_string(kf, group.c_str(), "path", drive->root.c_str());
    g_key_file_set_string(kf, group.c_str(), "type", TypeToName(drive->type));
    if (drive->free_limit) g_key_file_set_int64(kf, group.c_str(), "free", *drive->free_limit);
  }
  return SaveKeyFile(kf, file);
}

}  // namespace

void WriteDefaultDriveMap(const std::string& prefix) {
  std::string file = DriveMapFile(prefix);
  FileLock lock(file + ".lock", true);
  // Tested under the lock, so of two processes starting together the second finds the first one's
  // file and leaves it alone.
  if (access(file.c_str(), F_OK) == 0) return;
  CreateDirectories({prefix, "drive_c"});
  GKeyFile* kf = g_key_file_new();
  // Kept relative so that C still resolves if the prefix directory moves.
  g_key_file_set_string(kf, "C", "path", "drive_c");
  g_key_file_set_string(kf, "C", "type", "fixed");
  g_key_file_set_string(kf, "Z", "path", "/");
  g_key_file_set_string(kf, "Z", "type", "remote");
  g_key_file_set_comment(kf, nullptr, nullptr, kDriveMapComment, nullptr);
  SaveKeyFile(kf, file);
}

uint32_t LogicalDriveMask() {
  DriveMap map = LoadDriveMap();
  uint32_t mask = 0;
  for (int i = 0; i < 26; ++i) {
    // Bit 0 is A, so the default C and Z give 0x4 | 0x2000000 = 0x2000004.
    if (map[i]) mask |= 1u << i;
  }
  return mask;
}

DriveType GetDriveType(char16_t letter) {
  auto drive = FindDrive(letter);
  return drive ? drive->type : DriveType::kNoRootDir;
}

std::optional<DriveSpace> GetDriveSpace(char16_t letter) {
  auto drive = FindDrive(letter);
  if (!drive) return std::nullopt;
  struct statvfs st {};
  if (statvfs(drive->root.c_str(), &st) != 0) return std::nullopt;
  DriveSpace space;
  space.free_bytes = int64_t(st.f_bavail) * int64_t(st.f_frsize);
  space.total_bytes = int64_t(st.f_blocks) * int64_t(st.f_frsize);
  return CapFreeBytes(space, drive->free_limit);
}

bool MapDrive(char16_t letter, const std::string& host_dir, DriveType type,
              std::optional<int64_t> free_limit) {
  Drive d;
  // A relative host_dir is taken from the current directory here, unlike a relative path written
  // in drives.ini, so an absolute root is what gets stored.
  d.root = fs::absolute(host_dir).lexically_normal().string();
  if (d.root.size() > 1 && d.root.back() == '/') d.root.pop_back();
  d.type = type;
  d.free_limit = free_limit;
  return UpdateDriveMap(letter, &d);
}

bool UnmapDrive(char16_t letter) { return UpdateDriveMap(letter, nullptr); }

std::optional<AnchoredPath> ToAnchoredHostPath(std::u16string_view windows_path) {
  std::optional<DrivePath> split = SplitDrivePath(windows_path);
  if (!split) return std::nullopt;
  auto drive = FindDrive(split->letter);
  if (!drive) return std::nullopt;

  AnchoredPath anchored{drive->root, ""};
  bool exists = true;
  for (const auto& wide_part : split->parts) {
    const std::string part = ToUtf8(wide_part);
    std::string name = part;
    if (exists) {
      std::string dir = anchored.Full();
      if (access(((dir == "/" ? "" : dir) + "/" + part).c_str(), F_OK) != 0) {
        if (auto actual = FindCaseless(dir, part)) {
          name = *actual;
        } else {
          exists = false;  // nothing below a missing component can exist either
        }
      }
    }
    anchored.below += (anchored.below.empty() ? "" : "/") + name;
  }
  return anchored;
}

// True when the deepest drive root holding the path is something other than "/". With C at
// /p/drive_c and Z at "/", /p/drive_c/x is true and /etc/hosts is false. host_path must already
// have its links resolved.
bool IsOnOwnDrive(std::string_view host_path) {
  DriveMap map = LoadDriveMap();
  std::string best;
  for (const auto& drive : map) {
    if (!drive) continue;
    // Compared with the root's real location: the path comes with its links resolved.
    std::error_code ec;
    std::string root = fs::weakly_canonical(drive->root, ec).string();
    if (ec || root.empty()) root = drive->root;
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    // The character after the root must be a slash, or /mnt/data2 would count as inside /mnt/data.
    bool inside = root == "/" || host_path == root ||
                  (host_path.starts_with(root) && host_path.size() > root.size() &&
                   host_path[root.size()] == '/');
    if (inside && root.size() > best.size()) best = root;
  }
  return !best.empty() && best != "/";
}

std::u16string FromHostPath(std::string_view host_path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(host_path), ec).lexically_normal();
  std::string host = p.string();
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  DriveMap map = LoadDriveMap();
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < 26; ++i) {
    if (!map[i]) continue;
    const std::string& root = map[i]->root;
    bool inside = root == "/" || host == root || host.starts_with(root + "/");
    // The longest root wins, so C beats a Z mapped to "/". With equal roots the strict comparison
    // keeps the earlier letter.
    if (inside && (best < 0 || root.size() > best_len)) {
      best = i;
      best_len = root.size();
    }
  }
  std::u16string out;
  std::string rest;
  if (best < 0) {
    // With no matching root the path is still given under Z:, even if that letter is not mapped.
    out = u"Z:";
    rest = host;
  } else {
    out = std::u16string(1, char16_t(u'A' + best)) + u":";
    // What remains must begin with a slash. Root /p/drive_c cuts /p/drive_c/a to "/a", giving
    // "C:\a"; for root "/" the path's own first slash serves.
    rest = map[best]->root == "/" ? host : host.substr(best_len);
  }
  std::u16string tail = ToUtf16(rest);
  for (auto& c : tail) {
    if (c == u'/') c = u'\\';
  }
  // A bare "C:" would be rejected by ToAnchoredHostPath, so a drive root always gets its
  // backslash.
  if (tail.empty() || tail == u"\\") return out + u"\\";
  return out + tail;
}

}  // namespace kivelo::platform
