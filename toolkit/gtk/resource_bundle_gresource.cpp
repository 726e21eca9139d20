// The bundle is GLib's registered GResource bundles.
#include <gio/gio.h>

#include "toolkit/resource_bundle.h"

namespace kivelo::toolkit {

std::optional<std::string> ReadBundleResource(const std::string& path) {
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

std::optional<std::string_view> ReadBundleResourceInPlace(const std::string& path) {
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

}  // namespace kivelo::toolkit
