// The GTK backend's canvas: draws on a cairo context (a GTK window's, or an image surface of its
// own for headless drawing). Bound to the UI thread.
#pragma once

#include <cairo.h>

#include "toolkit/canvas.h"

namespace kivelo::toolkit {

class CairoCanvas : public BitmapCanvas {
 public:
  // Draws on `cr`, which must outlive the canvas; pushes and pops wrap cairo_save/restore.
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
  // Draws on a new transparent ARGB32 surface of `size` owned by the canvas, `scale` pixels per
  // unit of `size` (its device scale).
  explicit CairoCanvas(Size size, double scale = 1);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // False when the target could not be made (a size too large).
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }
  cairo_t* context() const { return cr_; }

  void PushClip(const Rect& rect) override;
  void PopClip() override { cairo_restore(cr_); }
  void PushTranslate(Point offset) override;
  void PopTransform() override { cairo_restore(cr_); }
  Rect ClipBounds() const override;
  void Clear(const Rect& rect) override;
  void FillRect(const Rect& rect, Color color) override;
  void DrawText(const Rect& box, std::string_view text, const TextStyle& style) override;
  // The target's pixels when it is an image surface; empty otherwise.
  Bitmap Pixels() override;

 protected:
  // The target's device scale.
  double DeviceScale() const override;
  void DrawPixmap(const PixmapPtr& pixmap, const PixmapPlace& place, const Rect& clip,
                  double opacity) override;

 private:
  cairo_t* cr_;
  cairo_surface_t* own_surface_ = nullptr;
};

}  // namespace kivelo::toolkit
