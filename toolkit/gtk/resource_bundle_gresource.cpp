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

}  // namespace kivelo::toolkit
