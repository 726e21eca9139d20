// The single byte range of a Range request header, resolved against a file size.
#pragma once

#include <cstdint>
#include <string_view>

namespace kivelo::dev_server {

struct ByteRange {
  enum class Kind { kWhole, kPart, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  int64_t first = 0;
  int64_t length = 0;
};

// "bytes=A-B", "bytes=A-" and "bytes=-N". An absent, malformed or multi-range header gives the
// whole file (a server may always answer 200); a start at or past the end is unsatisfiable.
ByteRange ResolveRange(std::string_view header, int64_t size);

}  // namespace kivelo::dev_server
