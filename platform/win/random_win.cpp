#include "platform/random_internal.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {

bool FillRandom(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  // ULONG counts: a larger request goes in pieces.
  while (size > 0) {
    ULONG chunk = ULONG(size < (1u << 30) ? size : (1u << 30));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace kivelo::platform
