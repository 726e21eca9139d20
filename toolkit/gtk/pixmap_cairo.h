// The GTK backend's decoded pixels: a premultiplied ARGB32 cairo image surface, or, for an
// image larger than a cairo image surface may be, the gdk-pixbuf it was decoded to (parts are
// converted when drawn). Bound to the UI thread.
#pragma once

#include <cairo.h>

#include <memory>

#include "toolkit/pixmap.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kivelo::toolkit {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// Takes a new surface; null (and the surface destroyed) when cairo could not make it.
SurfacePtr AdoptSurface(cairo_surface_t* surface);

class Pixmap {
 public:
  explicit Pixmap(SurfacePtr surface) : surface_(std::move(surface)) {}
  // Takes the reference to `pixbuf`.
  explicit Pixmap(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  ~Pixmap();
  Pixmap(const Pixmap&) = delete;
  Pixmap& operator=(const Pixmap&) = delete;

  // Null when the image is too large to be one surface.
  cairo_surface_t* surface() const { return surface_.get(); }
  GdkPixbuf* pixbuf() const { return pixbuf_; }

 private:
  SurfacePtr surface_;
  GdkPixbuf* pixbuf_ = nullptr;
};

// A copy of a surface's pixels (an ARGB32 image surface).
Bitmap BitmapOfSurface(cairo_surface_t* surface);

}  // namespace kivelo::toolkit
