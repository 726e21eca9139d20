// Integer geometry of the window toolkit: pixels, origin at the window's top-left corner.
#pragma once

#include <algorithm>

namespace kivelo::toolkit {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Half-open: contains left <= x < right, top <= y < bottom.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  // Takes a size and stores edges: x 10 with w 5 gives right 15, the first column outside.
  static Rect FromXywh(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  // Inverted edges count as empty too, so a negative width or height needs no separate test.
  bool empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Does not clamp: taking 6 from both sides of a 10 wide rectangle gives left 6, right 4 and
  // width -2, which empty() reports.
  Rect Deflated(int l, int t, int r, int b) const {
    return {left + l, top + t, right - r, bottom - b};
  }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    // Rectangles that are apart or merely touch all give the same zero rectangle, so the result
    // compares equal to Rect{}.
    return r.empty() ? Rect{} : r;
  }
  bool operator==(const Rect&) const = default;
};

}  // namespace kivelo::toolkit
