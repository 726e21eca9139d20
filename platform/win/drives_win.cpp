// On Windows paths are native: a drive path is its own host path, after the same checks the
// emulated machine makes. MapDrive binds a letter for this process only (tests use it to give
// a folder a drive letter, a type and a quota); the real drives are never changed.
#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/drives.h"
#include "platform/drives_internal.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

// What a mapped letter stands for. A drive's own root is kept as "D:", so code that passes `root`
// to Windows must put the backslash back first.
struct Binding {
  std::u16string root;  // "X:\dir" without a trailing backslash
  DriveType type = DriveType::kFixed;
  std::optional<int64_t> free_limit;
};

// Guards `bindings`. It is not recursive, so BindingOf must not be called while it is held.
std::mutex bindings_mutex;
std::array<std::optional<Binding>, 26> bindings;

// Hands out a copy, so callers can use the binding after the lock is gone, even if the letter is
// remapped meanwhile.
std::optional<Binding> BindingOf(char16_t letter) {
  int i = DriveLetterIndex(letter);
  if (i < 0) return std::nullopt;
  std::lock_guard lock(bindings_mutex);
  return bindings[i];
}

// Needs a valid letter: a negative index would give a character before 'A'.
std::u16string RootOf(char16_t letter) {
  return std::u16string(1, char16_t(u'A' + DriveLetterIndex(letter))) + u":\\";
}

}  // namespace

uint32_t LogicalDriveMask() {
  uint32_t mask = GetLogicalDrives();
  std::lock_guard lock(bindings_mutex);
  for (int i = 0; i < 26; ++i) {
    // Bit 0 is A, so a binding of D (index 3) sets 8, whether or not Windows has such a drive.
    if (bindings[i]) mask |= 1u << i;
  }
  return mask;
}

DriveType GetDriveType(char16_t letter) {
  if (DriveLetterIndex(letter) < 0) return DriveType::kNoRootDir;
  if (auto b = BindingOf(letter)) return b->type;
  // The cast relies on DriveType using the same numbers as GetDriveTypeW.
  return DriveType(GetDriveTypeW(win::Wide(RootOf(letter)).c_str()));
}

std::optional<DriveSpace> GetDriveSpace(char16_t letter) {
  if (DriveLetterIndex(letter) < 0) return std::nullopt;
  auto binding = BindingOf(letter);
  // For a bound letter the figures are those of the volume holding the folder, before the
  // binding's limit is applied.
  std::u16string dir = binding ? binding->root + u"\\" : RootOf(letter);
  ULARGE_INTEGER available{}, total{};
  if (!GetDiskFreeSpaceExW(win::Wide(dir).c_str(), &available, &total, nullptr))
    return std::nullopt;
  DriveSpace space{int64_t(available.QuadPart), int64_t(total.QuadPart)};
  return CapFreeBytes(space, binding ? binding->free_limit : std::nullopt);
}

// `host_dir` is parsed but not looked up on disk, and an earlier binding of the letter is
// replaced.
bool MapDrive(char16_t letter, const std::string& host_dir, DriveType type,
              std::optional<int64_t> free_limit) {
  int i = DriveLetterIndex(letter);
  std::optional<DrivePath> bound = SplitDrivePath(ToUtf16(host_dir));
  if (i < 0 || !bound) return false;
  std::u16string root = RootOf(bound->letter);
  // Each part brings its own backslash: "D:\" becomes "D:", then "D:\a\b".
  root.pop_back();
  for (const auto& part : bound->parts) root += u"\\" + part;
  std::lock_guard lock(bindings_mutex);
  bindings[i] = Binding{root, type, free_limit};
  return true;
}

bool UnmapDrive(char16_t letter) {
  int i = DriveLetterIndex(letter);
  if (i < 0) return false;
  std::lock_guard lock(bindings_mutex);
  bool had = bindings[i].has_value();
  bindings[i].reset();
  return had;
}

// The binding's folder becomes the root and the rest goes below it, where directory walks refuse
// links. With X bound to D:\t, X:\a\b gives root D:\t and below "a/b".
std::optional<AnchoredPath> ToAnchoredHostPath(std::u16string_view windows_path) {
  std::optional<DrivePath> split = SplitDrivePath(windows_path);
  if (!split) return std::nullopt;
  std::u16string root = RootOf(split->letter);
  // A binding to a drive's root is stored as "X:", which alone names the drive's current folder.
  if (auto b = BindingOf(split->letter)) root = b->root.size() == 2 ? b->root + u"\\" : b->root;
  AnchoredPath anchored{ToUtf8(root), ""};
  for (const auto& part : split->parts) {
    if (!anchored.below.empty()) anchored.below += '/';
    anchored.below += ToUtf8(part);
  }
  return anchored;
}

bool IsOnOwnDrive(std::string_view host_path) {
  std::optional<DrivePath> split = SplitDrivePath(ToUtf16(host_path));
  if (!split) return false;
  // Asks Windows directly instead of GetDriveType, so a type given to MapDrive has no influence
  // here.
  DriveType type = DriveType(GetDriveTypeW(win::Wide(RootOf(split->letter)).c_str()));
  return type == DriveType::kFixed || type == DriveType::kRemovable ||
         type == DriveType::kRamDisk || type == DriveType::kCdRom;
}

std::u16string FromHostPath(std::string_view host_path) {
  std::wstring wide = win::Wide(ToUtf16(host_path));
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small; both
  // fall back to the path as given.
  std::u16string path = n > 0 && n < full.size() ? win::FromWide(std::wstring_view(full.data(), n))
                                                 : ToUtf16(host_path);
  std::optional<DrivePath> split = SplitDrivePath(path);
  if (!split) return path;
  std::u16string normal = RootOf(split->letter);
  normal.pop_back();
  for (const auto& part : split->parts) normal += u"\\" + part;
  // The deepest binding that holds the path names it.
  std::u16string folded = FoldCase(normal);
  int best = -1;
  size_t best_len = 0;
  {
    std::lock_guard lock(bindings_mutex);
    for (int i = 0; i < 26; ++i) {
      if (!bindings[i]) continue;
      std::u16string root = FoldCase(bindings[i]->root);
      // The added backslash keeps D:\test from matching a binding to D:\t.
      bool inside = folded == root || folded.starts_with(root + u"\\");
      // On equal lengths the lowest letter stays.
      if (inside && (best < 0 || root.size() > best_len)) {
        best = i;
        best_len = root.size();
      }
    }
  }
  if (best >= 0) {
    // The length comes from the folded root but cuts the unfolded path, so folding must not change
    // lengths. With X bound to D:\t, D:\t\a leaves "\a" and gives X:\a, while D:\t itself gives
    // X:\.
    std::u16string rest = normal.substr(best_len);
    return std::u16string(1, char16_t(u'A' + best)) + u":" + (rest.empty() ? u"\\" : rest);
  }
  return normal.size() == 2 ? normal + u"\\" : normal;
}

}  // namespace kivelo::platform
