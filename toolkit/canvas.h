// Canvas: the one interface the toolkit draws through. Elements, skins and controls paint with
// it only; a drawing backend implements it over its graphics library (see docs/architecture.md,
// "Drawing backends") and hands a canvas to UiWindow::Render for each paint.
//
// Coordinates are window pixels under the current translation. Clips and translations nest:
// each Push has its Pop, innermost first (ScopedClip, ScopedTranslate keep that by scope).
// Bound to the UI thread; a canvas serves one paint (or one off-screen drawing).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/bitmap.h"
#include "toolkit/color.h"
#include "toolkit/geometry.h"
#include "toolkit/pixmap.h"
#include "toolkit/text_renderer.h"

namespace kivelo::toolkit {

class Image;

class Canvas {
 public:
  enum class Line { kSolid, kDotted };

  virtual ~Canvas() = default;

  // Narrows drawing to `rect` (within the current clip) until the matching PopClip.
  virtual void PushClip(const Rect& rect) = 0;
  virtual void PopClip() = 0;
  // Moves the origin by `offset` until the matching PopTransform.
  virtual void PushTranslate(Point offset) = 0;
  virtual void PopTransform() = 0;
  // The smallest rectangle holding the current clip, in current coordinates; empty when
  // nothing drawn now can show (elements outside a damaged region skip their work).
  virtual Rect ClipBounds() const = 0;

  // Makes `rect` transparent: its pixels are replaced, not blended.
  virtual void Clear(const Rect& rect) = 0;
  virtual void FillRect(const Rect& rect, Color color) = 0;
  // A line one pixel wide just inside `rect`; dotted: one pixel on, one off, clockwise from the
  // top-left corner. Drawn with FillRect, so every backend puts the same pixels.
  void StrokeRect(const Rect& rect, Color color, Line line = Line::kSolid);
  // `source` of `image` (clipped to the image) stretched into `dest`, with `margin` (left, top,
  // right, bottom, in pixels of both the image and `dest`) kept unstretched: the nine-grid.
  // Blended with `opacity` (0 to 1). Nothing for an empty source or destination. Which pixels
  // are drawn (the image's own, its double copy's, a copy scaled once for the device) is
  // chosen here for every backend; the backend draws them (DrawPixmap).
  void DrawImage(Image& image, const Rect& source, const Rect& dest, const Rect& margin = {},
                 double opacity = 1.0);
  // UTF-8 `text` laid out inside `box` by `style` (alignment, wrapping, ellipsis), clipped to
  // `box`. Measured alike by MeasureText.
  virtual void DrawText(const Rect& box, std::string_view text, const TextStyle& style) = 0;

 protected:
  // Where a pixmap lands, in window pixels under the current translation (fractional where it
  // comes from an image's copy), and its pixels per window pixel across and down.
  struct PixmapPlace {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double density_x = 1;
    double density_y = 1;
  };
  // Device pixels per window pixel: the image copies are chosen for it.
  virtual double DeviceScale() const = 0;
  // `pixmap` drawn at `place`, clipped to `clip`, blended with `opacity` (above 0).
  virtual void DrawPixmap(const PixmapPtr& pixmap, const PixmapPlace& place, const Rect& clip,
                          double opacity) = 0;
};

// A canvas over pixels in memory: headless drawing.
class BitmapCanvas : public Canvas {
 public:
  // A copy of what has been drawn so far.
  virtual Bitmap Pixels() = 0;
};

// Made by the backend: a canvas over a new, transparent bitmap of `size` window pixels drawn
// at the device `scale` (the bitmap is `size` times `scale`, rounded up: a window as a screen
// at that scale shows it). Null when the pixels cannot be had (a size too large, a scale the
// backend does not draw at).
std::unique_ptr<BitmapCanvas> CreateBitmapCanvas(Size size, double scale = 1);

// Writes `bitmap` as a PNG file at the host path `path`; false with the reason in `error`.
bool WritePng(const Bitmap& bitmap, const std::string& path, std::string* error);

class ScopedClip {
 public:
  ScopedClip(Canvas& canvas, const Rect& rect) : canvas_(canvas) { canvas_.PushClip(rect); }
  ~ScopedClip() { canvas_.PopClip(); }
  ScopedClip(const ScopedClip&) = delete;
  ScopedClip& operator=(const ScopedClip&) = delete;

 private:
  Canvas& canvas_;
};

class ScopedTranslate {
 public:
  ScopedTranslate(Canvas& canvas, Point offset) : canvas_(canvas) { canvas_.PushTranslate(offset); }
  ~ScopedTranslate() { canvas_.PopTransform(); }
  ScopedTranslate(const ScopedTranslate&) = delete;
  ScopedTranslate& operator=(const ScopedTranslate&) = delete;

 private:
  Canvas& canvas_;
};

}  // namespace kivelo::toolkit
