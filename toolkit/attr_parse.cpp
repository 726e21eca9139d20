/*
 * Turns attribute text into numbers, flags and margins, with nullopt for text that does not fit;
 * ParseMargin reads each amount through ParseInt, so blanks and hexadecimal work there too.
 */
#include "toolkit/attr_parse.h"

#include <charconv>
#include <vector>

namespace kivelo::toolkit {

std::optional<int> ParseInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int base = 10;
  bool negative = false;
  // The sign goes before the prefix, so "-0x10" gives -16.
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character it cannot use; comparing `end` rejects "12px",
  // and `ec` catches overflow.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

std::optional<Rect> ParseMargin(std::string_view text) {
  std::vector<int> values;
  while (true) {
    size_t comma = text.find(',');
    // Without a comma, npos makes substr take the rest. An empty piece fails in ParseInt, so
    // "1,,2" and "1," are refused.
    auto v = ParseInt(text.substr(0, comma));
    if (!v || *v < 0) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  switch (values.size()) {
    case 1:
      return Rect{values[0], values[0], values[0], values[0]};
    // "3,5" gives 3 left and right, 5 top and bottom.
    case 2:
      return Rect{values[0], values[1], values[0], values[1]};
    case 4:
      return Rect{values[0], values[1], values[2], values[3]};
    default:
      return std::nullopt;
  }
}

}  // namespace kivelo::toolkit
