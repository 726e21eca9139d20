#include "toolkit/canvas.h"

#include "toolkit/image.h"

namespace kivelo::toolkit {

void Canvas::StrokeRect(const Rect& rect, Color color, Line line) {
  if (rect.empty()) return;
  if (line == Line::kSolid) {
    const Rect edges[] = {
        {rect.left, rect.top, rect.right, rect.top + 1},
        {rect.left, rect.bottom - 1, rect.right, rect.bottom},
        {rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1},
        {rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1},
    };
    for (const Rect& edge : edges) FillRect(edge, color);
    return;
  }
  // Dotted: every other pixel along the border, clockwise from the top-left corner.
  int step = 0;
  auto dot = [&](int x, int y) {
    if (step++ % 2 == 0) FillRect({x, y, x + 1, y + 1}, color);
  };
  for (int x = rect.left; x < rect.right; ++x) dot(x, rect.top);
  for (int y = rect.top + 1; y < rect.bottom; ++y) dot(rect.right - 1, y);
  if (rect.height() > 1) {
    for (int x = rect.right - 2; x >= rect.left; --x) dot(x, rect.bottom - 1);
  }
  if (rect.width() > 1) {
    for (int y = rect.bottom - 2; y > rect.top; --y) dot(rect.left, y);
  }
}

void Canvas::DrawImage(Image& image, const Rect& source, const Rect& dest, const Rect& margin,
                       double opacity) {
  const Rect part = source.Intersect({0, 0, image.width(), image.height()});
  if (part.empty() || dest.empty() || opacity <= 0) return;
  const double scale = DeviceScale();
  if (part.width() == dest.width() && part.height() == dest.height()) {
    // At its own size every nine-grid cell is a plain copy: the part is copied as a whole (on
    // a scaled screen from the image's nearest copy, pixel for pixel at 200 %).
    Image::Pixels pixels = image.PixelsOf(part, scale);
    if (!pixels.pixmap) return;
    const PixelFactor f = pixels.factor;
    const Size size = PixmapSize(*pixels.pixmap);
    DrawPixmap(
        pixels.pixmap,
        {dest.left - part.left + pixels.origin.x / f.x, dest.top - part.top + pixels.origin.y / f.y,
         size.width / f.x, size.height / f.y, f.x, f.y},
        dest, opacity);
    return;
  }
  // Stretched: from a copy scaled once to the destination at the device's scale, so a still
  // window does not rescale on every paint.
  PixmapPtr scaled = image.Scaled(part, {dest.width(), dest.height()}, margin, scale);
  if (!scaled) return;
  DrawPixmap(scaled,
             {double(dest.left), double(dest.top), double(dest.width()), double(dest.height()),
              scale, scale},
             dest, opacity);
}

}  // namespace kivelo::toolkit
