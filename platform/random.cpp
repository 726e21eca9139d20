#include "platform/random_internal.h"

namespace kivelo::platform {

std::string RandomSuffix() {
  unsigned char bytes[8];
  if (!FillRandom(bytes, sizeof bytes)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace kivelo::platform
