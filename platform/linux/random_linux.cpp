// getrandom: Linux's (and glibc's) call, not POSIX; it blocks only until the kernel's pool is
// first seeded, early in boot.
#include <sys/random.h>

#include <cerrno>

#include "platform/random_internal.h"

namespace kivelo::platform {

bool FillRandom(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

}  // namespace kivelo::platform
