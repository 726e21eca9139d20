/*
 * Turns typed resource names into relative paths and reads the bytes behind them, from host
 * directories or from the program's bundle. A named read goes through ResourcePathFor, which picks
 * folder and suffix from kNameRules, and then to the provider's Read or ReadInPlace. Both
 * providers check the path again with IsSafeRelativePath, since they can also be given a path
 * directly. The providers change nothing after construction, and a bad name, a refused path and an
 * absent resource alike come back as nullopt.
 */
#include "toolkit/resource_provider.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "toolkit/resource_bundle.h"

namespace kivelo::toolkit {
namespace {

// A relative path that stays inside its root: no absolute path, no "..", no empty segment.
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The <= catches a trailing slash: for "a/" the second round starts at 2, which is the size, and
  // finds an empty segment.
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
  // A root where the file does not open is passed over. An empty file still gives an empty string,
  // so callers can tell it from an absent one.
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

BundleResourceProvider::BundleResourceProvider(std::string prefix) : prefix_(std::move(prefix)) {
  // Reads join prefix and path directly, so "/app/ui" becomes "/app/ui/" here. An empty prefix
  // stays empty and adds no leading slash.
  if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
}

std::optional<std::string> BundleResourceProvider::Read(std::string_view relative_path) const {
  if (!IsSafeRelativePath(relative_path)) return std::nullopt;
  return ReadBundleResource(prefix_ + std::string(relative_path));
}

std::optional<std::string_view> BundleResourceProvider::ReadInPlace(
    std::string_view relative_path) const {
  if (!IsSafeRelativePath(relative_path)) return std::nullopt;
  return ReadBundleResourceInPlace(prefix_ + std::string(relative_path));
}

std::optional<std::string> ResourcePathFor(std::string_view name) {
  // Only the first colon splits: "LAYOUT:main" gives type "LAYOUT" and item "main", and a later
  // colon would stay in the item.
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string type(name.substr(0, colon));
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char outside ASCII may have.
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
