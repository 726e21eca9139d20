/*
 * Reads the text of position and size attributes into values and later resolves those values to a
 * rectangle. A list is split at its commas, each item is trimmed and parsed alone, and one bad
 * item fails the whole text. Resolving treats both axes alike: each value picks an edge of the
 * parent or of the previous sibling and moves from it by its offset. No state is kept between
 * calls.
 */
#include "toolkit/layout_pos.h"

#include <charconv>

namespace kivelo::toolkit {
namespace {

// The number must take up the whole text: "12px", an empty text and a value too large for int all
// give nullopt.
std::optional<int> ParseSigned(std::string_view text) {
  // std::from_chars reads a leading minus but refuses a plus, so the plus comes off first.
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

template <typename T, typename Parse>
std::optional<std::vector<T>> ParseList(std::string_view text, Parse parse) {
  std::vector<T> out;
  // The loop ends at the item with no comma after it, so "10," still has an empty last item, which
  // fails to parse.
  while (true) {
    size_t comma = text.find(',');
    auto item = parse(Trim(text.substr(0, comma)));
    if (!item) return std::nullopt;
    out.push_back(*item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// One axis: near/far of the parent and of the previous sibling.
int ResolveEdge(const PosValue& v, int parent_near, int parent_far, int prev_near, int prev_far) {
  switch (v.anchor) {
    case PosValue::Anchor::kParentNear:
      return parent_near + v.offset;
    case PosValue::Anchor::kParentFar:
      return parent_far - v.offset;
    case PosValue::Anchor::kPrevFar:
      return prev_far + v.offset;
    case PosValue::Anchor::kPrevNear:
      return prev_near + v.offset;
  }
  return parent_near;
}

}  // namespace

std::optional<PosValue> ParsePosValue(std::string_view text) {
  PosValue value;
  if (text.starts_with('[')) {
    value.anchor = PosValue::Anchor::kPrevFar;
    text.remove_prefix(1);
  } else if (text.starts_with('{')) {
    value.anchor = PosValue::Anchor::kPrevNear;
    text.remove_prefix(1);
  } else if (text.starts_with('-')) {
    value.anchor = PosValue::Anchor::kParentFar;
    text.remove_prefix(1);
    // ParseSigned would take a second sign, so "--5" and "-+5" are refused here.
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  auto number = ParseSigned(text);
  if (!number) return std::nullopt;
  // A leading minus was already taken as the far-edge mark, so a negative number gets here only
  // from text such as "+-5".
  if (value.anchor == PosValue::Anchor::kParentNear && *number < 0) return std::nullopt;
  value.offset = *number;
  return value;
}

std::optional<PosSpec> ParsePos(std::string_view text) {
  auto values = ParseList<PosValue>(text, ParsePosValue);
  if (!values || (values->size() != 2 && values->size() != 4)) return std::nullopt;
  return PosSpec{std::move(*values)};
}

std::optional<Size> ParseSize(std::string_view text) {
  auto values = ParseList<int>(text, [](std::string_view item) -> std::optional<int> {
    auto v = ParseSigned(item);
    // "-1,30" passes, with the width left to the content; "-2,30" fails.
    if (!v || *v < kSizeContent) return std::nullopt;
    return v;
  });
  if (!values || values->size() != 2) return std::nullopt;
  return Size{(*values)[0], (*values)[1]};
}

Rect ResolveRect(const PosSpec& pos, Size size, const Rect& parent, const Rect* previous,
                 Size content) {
  Rect prev = previous ? *previous : Rect{parent.left, parent.top, parent.left, parent.top};
  int width = size.width == kSizeContent ? content.width : size.width;
  int height = size.height == kSizeContent ? content.height : size.height;
  // With four values the given size and the content play no part: in a parent from 0 to 200, left
  // "10" and right "-10" give 10 and 190.
  if (pos.values.size() == 4) {
    Rect r{ResolveEdge(pos.values[0], parent.left, parent.right, prev.left, prev.right),
           ResolveEdge(pos.values[1], parent.top, parent.bottom, prev.top, prev.bottom),
           ResolveEdge(pos.values[2], parent.left, parent.right, prev.left, prev.right),
           ResolveEdge(pos.values[3], parent.top, parent.bottom, prev.top, prev.bottom)};
    // Edges that cross collapse to an empty rectangle at the left or top, so no width or height is
    // negative.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }
  // The value places the left or top edge whatever the size: with the parent's right at 200, "-50"
  // gives x = 150.
  if (pos.values.size() == 2) {
    int x = ResolveEdge(pos.values[0], parent.left, parent.right, prev.left, prev.right);
    int y = ResolveEdge(pos.values[1], parent.top, parent.bottom, prev.top, prev.bottom);
    return Rect::FromXywh(x, y, width, height);
  }
  // No pos: the parent's top-left corner.
  return Rect::FromXywh(parent.left, parent.top, width, height);
}

}  // namespace kivelo::toolkit
