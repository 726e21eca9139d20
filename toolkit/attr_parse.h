// Value parsers shared by the attribute tables of elements and skins.
#pragma once

#include <optional>
#include <string_view>

#include "toolkit/geometry.h"

namespace kivelo::toolkit {

// Whole decimal numbers; "0x25" style hexadecimal too.
std::optional<int> ParseInt(std::string_view text);
// "1"/"0", "true"/"false".
std::optional<bool> ParseBool(std::string_view text);
// "a" (all sides), "x,y" or "left,top,right,bottom", as a Rect of the four amounts.
std::optional<Rect> ParseMargin(std::string_view text);

}  // namespace kivelo::toolkit
