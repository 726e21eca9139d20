#include "util/digest.h"

#include <sodium.h>

#include <vector>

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

std::string Sha256HexOf(platform::File& file) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buffer(1 << 16);
  int64_t n;
  while ((n = file.Read(buffer.data(), buffer.size())) > 0) {
    crypto_hash_sha256_update(&state, buffer.data(), size_t(n));
  }
  if (n < 0) return {};
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return Hex(digest);
}

std::string FileSha256Hex(std::u16string_view path) {
  platform::File file = platform::OpenForRead(path);
  if (!file.is_open()) return {};
  return Sha256HexOf(file);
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
