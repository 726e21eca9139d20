// The drive functions that are the same on every host: how a Windows path is taken apart, and
// the quota a drive may carry.
#include <algorithm>
#include <cstdio>

#include "platform/anchored_path.h"
#include "platform/drives_internal.h"
#include "platform/utf.h"

namespace kivelo::platform {

int DriveLetterIndex(char16_t letter) {
  if (letter >= u'a' && letter <= u'z') return letter - u'a';
  if (letter >= u'A' && letter <= u'Z') return letter - u'A';
  return -1;
}

std::optional<DrivePath> SplitDrivePath(std::u16string_view windows_path) {
  std::u16string path(windows_path);
  for (auto& c : path) {
    if (c == u'/') c = u'\\';
    if (c == 0) return std::nullopt;
  }
  if (path.starts_with(u"\\\\?\\")) path.erase(0, 4);
  if (path.starts_with(u"\\\\")) return std::nullopt;  // UNC
  // Only "X:\..." names a place. Anything else would be taken from the current directory,
  // and an empty directory setting would then reach wherever the process happens to run.
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\' || DriveLetterIndex(path[0]) < 0) {
    std::fprintf(stderr, "kivelo: \"%s\" is not an absolute Windows path; no host path\n",
                 ToUtf8(path).c_str());
    return std::nullopt;
  }
  DrivePath split{path[0], {}};
  size_t pos = 3;
  while (pos <= path.size()) {
    size_t next = path.find(u'\\', pos);
    if (next == std::u16string::npos) next = path.size();
    std::u16string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!split.parts.empty()) split.parts.pop_back();
      continue;
    }
    split.parts.push_back(std::move(part));
  }
  return split;
}

DriveSpace CapFreeBytes(DriveSpace space, std::optional<int64_t> free_limit) {
  if (free_limit && *free_limit < space.free_bytes) {
    space.free_bytes = std::max<int64_t>(0, *free_limit);
  }
  return space;
}

std::optional<std::string> ToHostPath(std::u16string_view windows_path) {
  std::optional<AnchoredPath> anchored = ToAnchoredHostPath(windows_path);
  if (!anchored) return std::nullopt;
  return anchored->Full();
}

}  // namespace kivelo::platform
