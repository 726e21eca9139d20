// The file functions that are the same on every host: a Windows path anchored at its drive,
// then the backend's own link-safe operation.
#include "platform/anchored_path.h"
#include "platform/files.h"

namespace kivelo::platform {
namespace {

std::optional<AnchoredPath> Anchored(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  return ToAnchoredHostPath(path);
}

}  // namespace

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
