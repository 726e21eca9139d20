// MD5 of a byte stream, for checking downloaded files against the digests the server lists.
// Not for anything secret: MD5 only tells a damaged or truncated file apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivelo::platform {

class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  // The digest as 32 lower-case hexadecimal digits. Ends the stream: call once.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes so far
  uint8_t buffer_[64];
  size_t buffered_ = 0;
};

}  // namespace kivelo::platform
