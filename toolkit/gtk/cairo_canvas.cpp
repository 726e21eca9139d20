#include "toolkit/gtk/cairo_canvas.h"

#include <cmath>

#include "toolkit/gtk/pixmap_cairo.h"
#include "toolkit/gtk/text_pango.h"

namespace kivelo::toolkit {
namespace {

void SetColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void Paint(cairo_t* cr, double opacity) {
  if (opacity >= 1)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, opacity);
}

}  // namespace

CairoCanvas::CairoCanvas(Size size, double scale)
    : own_surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                              static_cast<int>(std::ceil(size.width * scale)),
                                              static_cast<int>(std::ceil(size.height * scale)))) {
  cairo_surface_set_device_scale(own_surface_, scale, scale);
  cr_ = cairo_create(own_surface_);
}

CairoCanvas::~CairoCanvas() {
  // A borrowed context has no own_surface_ and is left alone; destroying it here would release the
  // caller's reference.
  if (own_surface_) {
    cairo_destroy(cr_);
    cairo_surface_destroy(own_surface_);
  }
}

void CairoCanvas::PushClip(const Rect& rect) {
  // This save stays open until PopClip restores it. The new clip intersects the current one, so
  // nested clips can only shrink.
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
}

void CairoCanvas::PushTranslate(Point offset) {
  cairo_save(cr_);
  cairo_translate(cr_, offset.x, offset.y);
}

Rect CairoCanvas::ClipBounds() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  // An empty clip becomes the zero rectangle. Otherwise the edges round outward, so 0.5 to 9.2
  // becomes 0 to 10 and partly covered pixels are included.
  if (!(x2 > x1 && y2 > y1)) return {};
  return {int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)), int(std::ceil(y2))};
}

void CairoCanvas::Clear(const Rect& rect) {
  cairo_save(cr_);
  // This operator erases to transparent whatever the source colour; without the restore, later
  // fills would erase as well.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::FillRect(const Rect& rect, Color color) {
  SetColor(cr_, color);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr_);
}

double CairoCanvas::DeviceScale() const {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr_), &sx, &sy);
  return sx;
}

void CairoCanvas::DrawPixmap(const PixmapPtr& pixmap, const PixmapPlace& place, const Rect& clip,
                             double opacity) {
  cairo_surface_t* surface = pixmap->surface();
  if (!surface) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, clip.left, clip.top, clip.width(), clip.height());
  cairo_clip(cr_);
  cairo_translate(cr_, place.left, place.top);
  // A surface's own device scale stands for that much of the density (a copy scaled for the
  // device, all of it); cairo is told the rest.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  if (place.density_x != sx || place.density_y != sx) {
    cairo_scale(cr_, sx / place.density_x, sx / place.density_y);
  }
  cairo_set_source_surface(cr_, surface, 0, 0);
  Paint(cr_, opacity);
  cairo_restore(cr_);
}

void CairoCanvas::DrawText(const Rect& box, std::string_view text, const TextStyle& style) {
  DrawPangoText(cr_, box, text, style);
}

Bitmap CairoCanvas::Pixels() {
  cairo_surface_t* target = cairo_get_target(cr_);
  // Only image surfaces have pixels in memory to read; a window's target gives an empty bitmap.
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return {};
  return BitmapOfSurface(target);
}

std::unique_ptr<BitmapCanvas> CreateBitmapCanvas(Size size, double scale) {
  if (!(scale > 0)) return nullptr;
  auto canvas = std::make_unique<CairoCanvas>(size, scale);
  if (!canvas->ok()) return nullptr;
  return canvas;
}

bool WritePng(const Bitmap& bitmap, const std::string& path, std::string* error) {
  PixmapPtr pixmap = PixmapFromBitmap(bitmap);
  // A bitmap that yields no pixmap is reported as an invalid size, through the same error path as
  // a failed write.
  cairo_status_t status = pixmap ? cairo_surface_write_to_png(pixmap->surface(), path.c_str())
                                 : CAIRO_STATUS_INVALID_SIZE;
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace kivelo::toolkit
