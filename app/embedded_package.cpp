#include "app/embedded_package.h"

#include <gio/gio.h>

namespace kivelo {

EmbeddedPackage FindEmbeddedPackage() {
  // The resource stays registered for the life of the process, so its bytes stay valid.
  static GBytes* bytes =
      g_resources_lookup_data("/kivelo/rcdata/114", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  return {static_cast<const uint8_t*>(data), uint32_t(size)};
}

}  // namespace kivelo
