// Fonts in the layout dialect: "size:14,face:微软雅黑,bold:1", also italic:1 and underline:1.
// Every part is optional; what a style leaves out comes from the font it is laid over (the
// element's class, then the UI definition's default font).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivelo::toolkit {

struct FontStyle {
  std::optional<std::string> face;  // UTF-8
  std::optional<int> size;          // pixels (the em height)
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;

  // This style with its missing parts taken from `base`.
  FontStyle Over(const FontStyle& base) const;
  bool operator==(const FontStyle&) const = default;
};

// Nullopt for an unknown key or a malformed value; "" is an empty style.
std::optional<FontStyle> ParseFontStyle(std::string_view text);

}  // namespace kivelo::toolkit
