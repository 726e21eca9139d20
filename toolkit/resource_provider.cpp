#include "toolkit/resource_provider.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace kivelo::toolkit {
namespace {

// A relative path that stays inside its root: no absolute path, no "..", no empty segment.
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

struct NameRule {
  std::string_view type;  // lower case
  std::string_view prefix;
  std::string_view suffix;
};

// Add new types here; a name's type picks its folder and file pattern.
constexpr std::array<NameRule, 5> kNameRules = {{
    {"layout", "layout/", ".xml"},
    {"uidef", "uidef/", ".xml"},
    {"values", "values/", ".xml"},
    {"png", "image/", ".png"},
    {"icon_logo", "icon/icon_logo_", ".png"},
}};

}  // namespace

DirectoryResourceProvider::DirectoryResourceProvider(std::vector<std::string> roots)
    : roots_(std::move(roots)) {}

std::optional<std::string> DirectoryResourceProvider::Read(std::string_view relative_path) const {
  if (!IsSafeRelativePath(relative_path)) return std::nullopt;
  for (const std::string& root : roots_) {
    std::ifstream in(root + "/" + std::string(relative_path), std::ios::binary);
    if (!in) continue;
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(data).str();
  }
  return std::nullopt;
}

GResourceProvider::GResourceProvider(std::string prefix) : prefix_(std::move(prefix)) {
  if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
}

std::optional<std::string> GResourceProvider::Read(std::string_view relative_path) const {
  if (!IsSafeRelativePath(relative_path)) return std::nullopt;
  std::string path = prefix_ + std::string(relative_path);
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

std::optional<std::string_view> GResourceProvider::ReadInPlace(
    std::string_view relative_path) const {
  if (!IsSafeRelativePath(relative_path)) return std::nullopt;
  std::string path = prefix_ + std::string(relative_path);
  guint32 flags = 0;
  // A compressed entry is inflated into a new buffer on each lookup: only a plain one lies in
  // the program's own data, which lives as long as the process.
  if (!g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, &flags, nullptr) ||
      (flags & G_RESOURCE_FLAGS_COMPRESSED) != 0) {
    return std::nullopt;
  }
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  g_bytes_unref(bytes);
  return std::string_view(data ? data : "", size);
}

std::optional<std::string> ResourcePathFor(std::string_view name) {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string type(name.substr(0, colon));
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view item = name.substr(colon + 1);
  if (item.empty() || item.find('/') != std::string_view::npos ||
      item.find('\\') != std::string_view::npos || item == "." || item == "..")
    return std::nullopt;
  for (const NameRule& rule : kNameRules) {
    if (rule.type == type)
      return std::string(rule.prefix) + std::string(item) + std::string(rule.suffix);
  }
  return std::nullopt;
}

std::optional<std::string> ReadNamedResource(const ResourceProvider& provider,
                                             std::string_view name) {
  auto path = ResourcePathFor(name);
  if (!path) return std::nullopt;
  return provider.Read(*path);
}

std::optional<std::string_view> ReadNamedResourceInPlace(const ResourceProvider& provider,
                                                         std::string_view name) {
  auto path = ResourcePathFor(name);
  if (!path) return std::nullopt;
  return provider.ReadInPlace(*path);
}

}  // namespace kivelo::toolkit
