/*
 * Reads a colour from hexadecimal or functional text, with alpha 255 where the form carries none.
 * ParseColor picks the form by its opening characters, then hands digit pairs to HexByte or the
 * text between the brackets to ParseFunctional. A nullopt from either helper becomes the result.
 */
#include "toolkit/color.h"

#include <charconv>
#include <vector>

namespace kivelo::toolkit {
namespace {

std::optional<uint8_t> HexByte(std::string_view two) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(two.data(), two.data() + two.size(), value, 16);
  // The `end` check refuses a pair such as "4g", where parsing stops after one digit.
  if (ec != std::errc() || end != two.data() + two.size()) return std::nullopt;
  return static_cast<uint8_t>(value);
}

std::optional<Color> ParseFunctional(std::string_view body, size_t count) {
  std::vector<int> parts;
  while (!body.empty()) {
    size_t comma = body.find(',');
    std::string_view part = body.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value < 0 ||
        value > 255)
      return std::nullopt;
    parts.push_back(value);
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  // Must come before the indexing below, which relies on three parts, or four when `count` is 4.
  if (parts.size() != count) return std::nullopt;
  return Color{static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
               static_cast<uint8_t>(parts[2]), static_cast<uint8_t>(count == 4 ? parts[3] : 255)};
}

}  // namespace

std::optional<Color> ParseColor(std::string_view text) {
  if (text.starts_with('#')) {
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    // Six digits leave the last byte at 255; "#10203080" overwrites it with 0x80, which is 128.
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i * 2 < text.size(); ++i) {
      auto byte = HexByte(text.substr(i * 2, 2));
      if (!byte) return std::nullopt;
      bytes[i] = *byte;
    }
    return Color{bytes[0], bytes[1], bytes[2], bytes[3]};
  }
  // The 5 is the four opening characters plus the closing bracket: "rgb(1,2,3)" has 10 characters,
  // so 5 remain, "1,2,3".
  if (text.starts_with("rgb(") && text.ends_with(')'))
    return ParseFunctional(text.substr(4, text.size() - 5), 3);
  if (text.starts_with("rgba(") && text.ends_with(')'))
    return ParseFunctional(text.substr(5, text.size() - 6), 4);
  return std::nullopt;
}

}  // namespace kivelo::toolkit
