/*
 * Turns the text of a Range header and a file size into the one stretch of bytes to send, with a
 * last position beyond the file pulled back to its final byte.
 */
#include "tools/dev_server/byte_range.h"

#include <algorithm>
#include <charconv>

namespace kivelo::dev_server {
namespace {

// The number must fill the whole text: "12x", a negative value or one too large for 64 bits is
// refused.
bool ReadNumber(std::string_view text, int64_t* value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value >= 0;
}

}  // namespace

ByteRange ResolveRange(std::string_view header, int64_t size) {
  ByteRange whole{ByteRange::Kind::kWhole, 0, size};
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return whole;
  std::string_view spec = header.substr(kUnit.size());
  if (spec.find(',') != std::string_view::npos) return whole;
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  int64_t first = 0;
  int64_t last = size - 1;
  if (first_text.empty()) {
    int64_t suffix = 0;
    if (!ReadNumber(last_text, &suffix)) return whole;
    if (suffix == 0) return {ByteRange::Kind::kUnsatisfiable, 0, 0};
    // With size 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" starts at 0.
    first = std::max<int64_t>(0, size - suffix);
  } else {
    if (!ReadNumber(first_text, &first)) return whole;
    if (!last_text.empty()) {
      if (!ReadNumber(last_text, &last) || last < first) return whole;
      last = std::min(last, size - 1);
    }
  }
  // An empty file ends here too, since even a start of 0 is not below its size.
  if (first >= size) return {ByteRange::Kind::kUnsatisfiable, 0, 0};
  return {ByteRange::Kind::kPart, first, last - first + 1};
}

}  // namespace kivelo::dev_server
