/*
 * Turns a comma-separated list of key:value items into a partial font style, and lays one partial
 * style over another. Parsing is all or nothing: the first bad item discards everything read
 * before it. Fields stay optional throughout, so a part set to 0 remains distinct from a part
 * never given.
 */
#include "toolkit/font_style.h"

#include <charconv>

namespace kivelo::toolkit {
namespace {

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "14" parses but "14px" stops at the p and fails; a number
  // too large for int is reported through ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> ParseFlag(std::string_view text) {
  auto value = ParseInt(text);
  if (!value || (*value != 0 && *value != 1)) return std::nullopt;
  return *value == 1;
}

}  // namespace

FontStyle FontStyle::Over(const FontStyle& base) const {
  FontStyle out = *this;
  if (!out.face) out.face = base.face;
  if (!out.size) out.size = base.size;
  // Tests presence, not truth: bold:0 in this style still beats bold:1 in the base.
  if (!out.bold) out.bold = base.bold;
  if (!out.italic) out.italic = base.italic;
  if (!out.underline) out.underline = base.underline;
  return out;
}

std::optional<FontStyle> ParseFontStyle(std::string_view text) {
  FontStyle style;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    // A trailing comma leaves nothing and ends the loop, so "bold:1," is accepted, while ",bold:1"
    // yields an empty first item that fails for want of a colon.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t colon = item.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view key = item.substr(0, colon);
    std::string_view value = item.substr(colon + 1);
    if (key == "face") {
      if (value.empty()) return std::nullopt;
      // A repeated key overwrites the earlier value.
      style.face = std::string(value);
    } else if (key == "size") {
      auto size = ParseInt(value);
      if (!size || *size <= 0 || *size > 500) return std::nullopt;
      style.size = size;
    } else if (key == "bold" || key == "italic" || key == "underline") {
      auto flag = ParseFlag(value);
      if (!flag) return std::nullopt;
      (key == "bold" ? style.bold : key == "italic" ? style.italic : style.underline) = flag;
    } else {
      return std::nullopt;
    }
  }
  return style;
}

}  // namespace kivelo::toolkit
