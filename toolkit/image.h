// A decoded image (gdk-pixbuf) and cairo surfaces cut from it. Animation strips are wider than
// a cairo image surface may be (32767 px), so the pixbuf is kept and a surface is made per
// frame when one is drawn; the last few are cached.
// Bound to the UI thread.
#pragma once

#include <cairo.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/geometry.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kivelo::toolkit {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

class Image {
 public:
  // Any format gdk-pixbuf reads (PNG for the skins; icons of downloaded components). Null with
  // the decoder's message in `error` when the bytes are not an image.
  static std::shared_ptr<Image> Decode(std::string_view bytes, std::string* error);
  // An image of a cairo surface's pixels (tests and generated pictures).
  static std::shared_ptr<Image> FromSurface(cairo_surface_t* surface);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The decoded pixels, borrowed (a host turns the icon into its window icon).
  GdkPixbuf* pixbuf() const { return pixbuf_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // A premultiplied ARGB32 surface of the part `source` (clipped to the image); null when the
  // part is empty.
  SurfacePtr Surface(const Rect& source);

 private:
  explicit Image(GdkPixbuf* pixbuf);

  static constexpr size_t kCachedSurfaces = 8;
  GdkPixbuf* pixbuf_;
  int width_;
  int height_;
  std::list<std::pair<Rect, SurfacePtr>> cache_;  // most recent first
};

// Draws `source` of `image` stretched into `dest`, with `margin` (left, top, right, bottom, in
// pixels of both the image and the destination) kept unstretched: the nine-grid.
void DrawImagePart(cairo_t* cr, Image& image, const Rect& source, const Rect& dest,
                   const Rect& margin = {});

}  // namespace kivelo::toolkit
