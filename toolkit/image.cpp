#include "toolkit/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace kivelo::toolkit {

std::shared_ptr<Image> Image::Decode(std::string_view bytes, std::string* error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* gerror = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), &gerror);
  // close must always run, also after a failed write, or the loader warns when freed.
  bool closed = gdk_pixbuf_loader_close(loader, ok ? &gerror : nullptr);
  GdkPixbuf* pixbuf = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    if (error) *error = gerror ? gerror->message : "not an image";
    if (gerror) g_error_free(gerror);
    g_object_unref(loader);
    return nullptr;
  }
  g_object_ref(pixbuf);
  g_object_unref(loader);
  return std::shared_ptr<Image>(new Image(pixbuf));
}

std::shared_ptr<Image> Image::FromSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface);
  int h = cairo_image_surface_get_height(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  const unsigned char* src = cairo_image_surface_get_data(surface);
  int src_stride = cairo_image_surface_get_stride(surface);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  int dst_stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < h; ++y) {
    const uint32_t* in =
        reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * src_stride);
    guchar* out = dst + static_cast<size_t>(y) * dst_stride;
    for (int x = 0; x < w; ++x) {
      uint32_t p = in[x];
      unsigned a = p >> 24;
      auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      out[x * 4 + 0] = static_cast<guchar>(un((p >> 16) & 0xff));
      out[x * 4 + 1] = static_cast<guchar>(un((p >> 8) & 0xff));
      out[x * 4 + 2] = static_cast<guchar>(un(p & 0xff));
      out[x * 4 + 3] = static_cast<guchar>(a);
    }
  }
  return std::shared_ptr<Image>(new Image(pixbuf));
}

Image::Image(GdkPixbuf* pixbuf)
    : pixbuf_(pixbuf),
      width_(gdk_pixbuf_get_width(pixbuf)),
      height_(gdk_pixbuf_get_height(pixbuf)) {}

Image::~Image() { g_object_unref(pixbuf_); }

SurfacePtr Image::Surface(const Rect& source) {
  Rect part = source.Intersect({0, 0, width_, height_});
  if (part.empty()) return nullptr;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == part) {
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().second;
    }
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width(), part.height());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf_);
  int stride = gdk_pixbuf_get_rowstride(pixbuf_);
  int channels = gdk_pixbuf_get_n_channels(pixbuf_);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf_);
  unsigned char* out = cairo_image_surface_get_data(surface);
  int out_stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < part.height(); ++y) {
    const guchar* in = pixels + static_cast<size_t>(part.top + y) * stride +
                       static_cast<size_t>(part.left) * channels;
    uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * out_stride);
    for (int x = 0; x < part.width(); ++x, in += channels) {
      unsigned a = alpha ? in[3] : 255;
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  SurfacePtr shared(surface, cairo_surface_destroy);
  cache_.emplace_front(part, shared);
  if (cache_.size() > kCachedSurfaces) cache_.pop_back();
  return shared;
}

namespace {

void DrawCell(cairo_t* cr, cairo_surface_t* frame, const Rect& src, const Rect& dst) {
  if (src.empty() || dst.empty()) return;
  cairo_surface_t* cell =
      cairo_surface_create_for_rectangle(frame, src.left, src.top, src.width(), src.height());
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  cairo_scale(cr, static_cast<double>(dst.width()) / src.width(),
              static_cast<double>(dst.height()) / src.height());
  cairo_set_source_surface(cr, cell, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Pad, not repeat: a stretched cell must not bleed its opposite edge in.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(cell);
}

}  // namespace

void DrawImagePart(cairo_t* cr, Image& image, const Rect& source, const Rect& dest,
                   const Rect& margin) {
  SurfacePtr frame = image.Surface(source);
  if (!frame || dest.empty()) return;
  int sw = cairo_image_surface_get_width(frame.get());
  int sh = cairo_image_surface_get_height(frame.get());
  // Margins larger than either side shrink to fit, so a small destination still shows the
  // frame's corners rather than nothing.
  int l = std::min({margin.left, sw / 2, dest.width() / 2});
  int r = std::min({margin.right, sw - l, dest.width() - l});
  int t = std::min({margin.top, sh / 2, dest.height() / 2});
  int b = std::min({margin.bottom, sh - t, dest.height() - t});
  int sx[4] = {0, l, sw - r, sw};
  int sy[4] = {0, t, sh - b, sh};
  int dx[4] = {dest.left, dest.left + l, dest.right - r, dest.right};
  int dy[4] = {dest.top, dest.top + t, dest.bottom - b, dest.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawCell(cr, frame.get(), {sx[col], sy[row], sx[col + 1], sy[row + 1]},
               {dx[col], dy[row], dx[col + 1], dy[row + 1]});
    }
  }
}

}  // namespace kivelo::toolkit
