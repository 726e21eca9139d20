// Colours of the layout dialect: "#RRGGBBAA", "#RRGGBB", "rgb(r,g,b)", "rgba(r,g,b,a)".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kivelo::toolkit {

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;  // 0 transparent, 255 opaque

  bool transparent() const { return a == 0; }
  bool operator==(const Color&) const = default;
};

// Nullopt for anything that is not exactly one of the forms above.
std::optional<Color> ParseColor(std::string_view text);

}  // namespace kivelo::toolkit
