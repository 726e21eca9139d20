/*
 * Finds the installer's package in the GResource bundle linked into the executable and returns a
 * view of its bytes.
 */
#include <gio/gio.h>

#include "app/embedded_package.h"

// Generated with the executable's resources (app/CMakeLists.txt).
extern "C" void kivelo_package_register_resource(void);
extern "C" GResource* kivelo_package_get_resource(void);

namespace kivelo {

EmbeddedPackage FindEmbeddedPackage() {
  kivelo_package_register_resource();
  // Looks in this bundle alone; a missing path gives null, hence the empty package.
  GBytes* bytes = g_resource_lookup_data(kivelo_package_get_resource(), "/kivelo/rcdata/114",
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  return {static_cast<const uint8_t*>(data), uint32_t(size)};
}

}  // namespace kivelo
