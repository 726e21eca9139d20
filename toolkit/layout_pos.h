// The "pos" and "size" attributes of the layout dialect and how they resolve to a rectangle.
//
// pos holds 2 values (left, top; the size comes from "size" or from the content) or 4 values
// (left, top, right, bottom). Each value is one of:
//   "n"   n pixels from the parent's near edge (left or top);
//   "-n"  n pixels before the parent's far edge (right or bottom); "-0" is the far edge;
//   "[n"  n pixels after the previous sibling's far edge (n may be negative);
//   "{n"  n pixels from the previous sibling's near edge (n may be negative).
// The previous sibling is the one before in the layout, shown or hidden: hidden elements keep
// their place, so later elements do not move when one is hidden.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/geometry.h"

namespace kivelo::toolkit {

struct PosValue {
  enum class Anchor { kParentNear, kParentFar, kPrevFar, kPrevNear };
  Anchor anchor = Anchor::kParentNear;
  int offset = 0;
  bool operator==(const PosValue&) const = default;
};

struct PosSpec {
  std::vector<PosValue> values;  // empty (not given), 2 or 4
};

// A size value: a pixel count, or kSizeContent (-1) for "as large as the content".
inline constexpr int kSizeContent = -1;

std::optional<PosValue> ParsePosValue(std::string_view text);
// Nullopt unless there are exactly 2 or 4 valid values.
std::optional<PosSpec> ParsePos(std::string_view text);
// "w,h" with -1 for content-sized.
std::optional<Size> ParseSize(std::string_view text);

// The rectangle of an element: `parent` is the parent's client rectangle, `previous` the
// previous sibling's rectangle (none for the first child: its edges are the parent's near
// edges), `size` the given size with kSizeContent where the content decides, and `content`
// the content's size for those.
Rect ResolveRect(const PosSpec& pos, Size size, const Rect& parent, const Rect* previous,
                 Size content);

}  // namespace kivelo::toolkit
