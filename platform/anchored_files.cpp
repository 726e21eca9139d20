// The file functions that are the same on every host: a Windows path anchored at its drive,
// then the backend's own link-safe operation; and how an anchored path is taken apart.
#include "platform/anchored_path.h"
#include "platform/files.h"

namespace kivelo::platform {
namespace {

std::optional<AnchoredPath> Anchored(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  return ToAnchoredHostPath(path);
}

}  // namespace

std::optional<AnchoredPath> AnchoredPath::Parent() const {
  if (below.empty()) return std::nullopt;
  size_t slash = below.rfind('/');
  return AnchoredPath{root, slash == std::string::npos ? "" : below.substr(0, slash)};
}

std::string AnchoredPath::Name() const {
  size_t slash = below.rfind('/');
  return slash == std::string::npos ? below : below.substr(slash + 1);
}

std::vector<std::string> AnchoredPath::Components() const {
  std::vector<std::string> parts;
  for (size_t start = 0; start < below.size();) {
    size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    if (end > start) parts.push_back(below.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool MakeDirectories(std::u16string_view dir) {
  std::optional<AnchoredPath> host = Anchored(dir);
  return host && CreateDirectories(*host);
}

bool MakePrivateDirectory(std::u16string_view dir) {
  std::optional<AnchoredPath> host = Anchored(dir);
  return host && CreatePrivateDirectory(*host);
}

bool ReplaceFileContents(std::u16string_view path, std::string_view contents) {
  std::optional<AnchoredPath> host = Anchored(path);
  return host && ReplaceFile(*host, contents);
}

bool CopyFileReplacing(std::u16string_view source, std::u16string_view target) {
  std::optional<AnchoredPath> from = Anchored(source);
  std::optional<AnchoredPath> to = Anchored(target);
  return from && to && ReplaceFileWithCopy(*from, *to);
}

bool RemoveTree(std::u16string_view path) {
  std::optional<AnchoredPath> host = Anchored(path);
  return host && RemoveTree(*host);
}

}  // namespace kivelo::platform
