#include "util/digest.h"

#include <sodium.h>

namespace kivelo {
namespace {

std::string Hex(const unsigned char* digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < crypto_hash_sha256_BYTES; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(const void* data, size_t size) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, static_cast<const unsigned char*>(data), size);
  return Hex(digest);
}

std::string Sha256HexOf(const platform::HeldFile& file) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  if (!file.ReadAll([&](const uint8_t* data, size_t size) {
        crypto_hash_sha256_update(&state, data, size);
      })) {
    return {};
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return Hex(digest);
}

bool IsSha256Hex(std::u16string_view text) {
  if (text.size() != 2 * crypto_hash_sha256_BYTES) return false;
  for (char16_t c : text) {
    const bool hex =
        (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace kivelo
