/*
 * Turns the key path a caller passes into the form the hives store. StoredPath trims and checks
 * the path, then hands it to RedirectedKeyPath, which inserts the 32-bit node under
 * HKEY_LOCAL_MACHINE. Nothing here touches a hive or holds state.
 */
#include "platform/registry_internal.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

constexpr size_t kMaxKeyNameLength = 255;

}  // namespace

std::optional<std::u16string> StoredPath(RegRoot root, std::u16string_view path, RegView view,
                                         bool allow_root) {
  while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return allow_root ? std::optional<std::u16string>(u"") : std::nullopt;
  // Both ends are trimmed by now, so an empty component can only come from a doubled inner
  // backslash: "a\\b" with two backslashes is refused, not collapsed.
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find(u'\\', pos);
    if (next == std::u16string_view::npos) next = path.size();
    size_t len = next - pos;
    if (len == 0 || len > kMaxKeyNameLength) return std::nullopt;
    pos = next + 1;
  }
  return RedirectedKeyPath(root, path, view);
}

std::u16string RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::kClassesRoot:
      return u"HKEY_CLASSES_ROOT";
    case RegRoot::kCurrentUser:
      return u"HKEY_CURRENT_USER";
    case RegRoot::kLocalMachine:
      return u"HKEY_LOCAL_MACHINE";
  }
  return {};
}

// Only paths below SOFTWARE change: "Software\kivelo" becomes "Software\WOW6432Node\kivelo", while
// "Software" alone stays.
std::u16string RedirectedKeyPath(RegRoot root, std::u16string_view path, RegView view) {
  if (root != RegRoot::kLocalMachine || view == RegView::k64) return std::u16string(path);
  size_t slash = path.find(u'\\');
  if (slash == std::u16string_view::npos) return std::u16string(path);
  if (FoldCase(path.substr(0, slash)) != u"software") return std::u16string(path);
  std::u16string_view rest = path.substr(slash + 1);
  size_t next = rest.find(u'\\');
  // Keeps redirection idempotent, so a path already redirected does not gain a second node.
  if (FoldCase(rest.substr(0, next)) == u"wow6432node") return std::u16string(path);
  return std::u16string(path.substr(0, slash)) + u"\\WOW6432Node\\" + std::u16string(rest);
}

}  // namespace kivelo::platform
