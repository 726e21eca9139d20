/*
 * Decodes image bytes into premultiplied ARGB32 cairo surfaces and copies, fills, composes and
 * stretches them. DecodePixmap tries cairo's PNG reader first and falls back to gdk-pixbuf; an
 * image with a side too long for a cairo surface stays a pixbuf, and PixmapPart converts the piece
 * asked for. New image surfaces pass through AdoptSurface, so a failed allocation turns into a
 * null result. Code that touches pixel memory directly has to flush before reading and mark the
 * surface dirty after writing, because cairo may hold pending drawing or copies of its own.
 */
#include "toolkit/gtk/pixmap_cairo.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kivelo::toolkit {
namespace {

// The largest side of a cairo image surface.
constexpr int kMaxSurfaceSide = 32767;

size_t SurfaceBytes(cairo_surface_t* surface) {
  return static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
         static_cast<size_t>(cairo_image_surface_get_height(surface));
}

// The premultiplied ARGB32 pixels of `part` (within the pixbuf).
SurfacePtr ConvertPart(GdkPixbuf* pixbuf, const Rect& part) {
  SurfacePtr surface =
      AdoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width(), part.height()));
  if (!surface) return nullptr;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  unsigned char* out = cairo_image_surface_get_data(surface.get());
  int out_stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < part.height(); ++y) {
    // Rows are found by stride, which may be longer than the pixels need. The size_t casts matter
    // for big images: at 40000 pixels of 3 channels a row takes at least 120000 bytes, so row
    // 20000 starts at 2400000000 or later, beyond a 32-bit int.
    const guchar* in = pixels + static_cast<size_t>(part.top + y) * stride +
                       static_cast<size_t>(part.left) * channels;
    uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * out_stride);
    for (int x = 0; x < part.width(); ++x, in += channels) {
      unsigned a = alpha ? in[3] : 255;
      // Adding 127 before the division rounds to nearest: 201 at alpha 128 is 25728 / 255 = 100.9
      // and gives 25855 / 255 = 101, where plain division gives 100. The result never exceeds
      // alpha, as premultiplied pixels require.
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

GdkPixbuf* DecodePixbuf(std::string_view bytes, std::string* error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // One error slot serves both calls: close gets it only after a good write, since GLib must not
  // be given a GError that is already set.
  GError* gerror = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), &gerror);
  // close must always run, also after a failed write, or the loader warns when freed.
  bool closed = gdk_pixbuf_loader_close(loader, ok ? &gerror : nullptr);
  GdkPixbuf* pixbuf = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    if (error) *error = gerror ? gerror->message : "not an image";
  } else {
    // The loader owns the pixbuf it hands out; without this reference the unref below would free
    // it.
    g_object_ref(pixbuf);
  }
  if (gerror) g_error_free(gerror);
  g_object_unref(loader);
  return pixbuf;
}

// A PNG read by cairo straight into premultiplied pixels, without the pixbuf loader's copy and
// conversion (most of a start's image work). Null when cairo cannot (not a PNG, larger than a
// surface, damaged): the pixbuf loader then decides, and names the fault.
SurfacePtr DecodePngSurface(std::string_view bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.substr(0, kSignature.size()) != kSignature) return nullptr;
  struct Reader {
    std::string_view rest;
    // Cairo asks for exact lengths, so a request past the rest of the bytes is an error. The
    // surface then comes back in an error state and AdoptSurface makes it null.
    static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
      auto* self = static_cast<Reader*>(closure);
      if (length > self->rest.size()) return CAIRO_STATUS_READ_ERROR;
      std::memcpy(data, self->rest.data(), length);
      self->rest.remove_prefix(length);
      return CAIRO_STATUS_SUCCESS;
    }
  } reader{bytes};
  SurfacePtr surface =
      AdoptSurface(cairo_image_surface_create_from_png_stream(&Reader::Read, &reader));
  if (!surface) return nullptr;
  if (cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_ARGB32) return surface;
  // An opaque or grey PNG comes as another format: the toolkit's pixels are always ARGB32.
  SurfacePtr argb = AdoptSurface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface.get()),
                                 cairo_image_surface_get_height(surface.get())));
  if (!argb) return nullptr;
  cairo_t* cr = cairo_create(argb.get());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(argb.get());
  return argb;
}

// Draws one nine-grid cell: `src` of `frame` stretched into `dst`.
void DrawCell(cairo_t* cr, cairo_surface_t* frame, const Rect& src, const Rect& dst) {
  if (src.empty() || dst.empty()) return;
  cairo_surface_t* cell =
      cairo_surface_create_for_rectangle(frame, src.left, src.top, src.width(), src.height());
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.width(), dst.height());
  cairo_clip(cr);
  // Translate comes before scale so that the offset is in destination units. A cell 12 pixels wide
  // drawn into 6 units is then scaled by 0.5, which on a surface of device scale 2 puts pixel on
  // pixel.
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

// `factor`: the frame's pixels per unit of `margin` (2 for a double-resolution copy).
void DrawNineGrid(cairo_t* cr, cairo_surface_t* frame, const Rect& dest, const Rect& margin,
                  PixelFactor factor) {
  int sw = static_cast<int>(cairo_image_surface_get_width(frame) / factor.x);
  int sh = static_cast<int>(cairo_image_surface_get_height(frame) / factor.y);
  // Margins larger than either side shrink to fit, so a small destination still shows the
  // frame's corners rather than nothing.
  int l = std::min({margin.left, sw / 2, dest.width() / 2});
  // The far margins take what the near ones leave. With margins of 8, a frame of 20 units and a
  // destination 10 wide, l = min(8, 10, 5) = 5 and r = min(8, 15, 5) = 5, so the middle column has
  // no width and the corners still meet.
  int r = std::min({margin.right, sw - l, dest.width() - l});
  int t = std::min({margin.top, sh / 2, dest.height() / 2});
  int b = std::min({margin.bottom, sh - t, dest.height() - t});
  const int fw = cairo_image_surface_get_width(frame);
  const int fh = cairo_image_surface_get_height(frame);
  auto across = [&](int v) { return static_cast<int>(std::lround(v * factor.x)); };
  auto down = [&](int v) { return static_cast<int>(std::lround(v * factor.y)); };
  // Source cuts are in frame pixels, destination cuts in units. At factor 2, l = r = 5 on a
  // 40-pixel frame cuts at 0, 10, 30, 40. Counting the far cuts back from the real pixel size
  // keeps the frame's last pixel even when the division above dropped a fraction.
  int sx[4] = {0, across(l), fw - across(r), fw};
  int sy[4] = {0, down(t), fh - down(b), fh};
  int dx[4] = {dest.left, dest.left + l, dest.right - r, dest.right};
  int dy[4] = {dest.top, dest.top + t, dest.bottom - b, dest.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawCell(cr, frame, {sx[col], sy[row], sx[col + 1], sy[row + 1]},
               {dx[col], dy[row], dx[col + 1], dy[row + 1]});
    }
  }
}

}  // namespace

// Cairo's create functions report failure through a surface in an error state, not a null pointer,
// so the status has to be asked. On success the caller's reference passes to the shared pointer,
// which destroys it; the caller must not.
SurfacePtr AdoptSurface(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return SurfacePtr(surface, cairo_surface_destroy);
}

Pixmap::~Pixmap() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

// Copies row by row because cairo may pad its rows while the bitmap's are packed: the surface
// advances by stride bytes, the bitmap by width pixels of four bytes.
Bitmap BitmapOfSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Bitmap bitmap;
  bitmap.width = cairo_image_surface_get_width(surface);
  bitmap.height = cairo_image_surface_get_height(surface);
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < bitmap.height; ++y) {
    std::memcpy(&bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width)],
                data + static_cast<size_t>(y) * static_cast<size_t>(stride),
                static_cast<size_t>(bitmap.width) * 4);
  }
  return bitmap;
}

PixmapPtr DecodePixmap(std::string_view bytes, std::string* error) {
  if (SurfacePtr surface = DecodePngSurface(bytes)) return std::make_shared<Pixmap>(surface);
  GdkPixbuf* pixbuf = DecodePixbuf(bytes, error);
  if (pixbuf == nullptr) return nullptr;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  // The pixbuf reference moves into the Pixmap here, hence no unref on this path. A 40000 by 10
  // image takes it; 32767 on both sides is still converted.
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) return std::make_shared<Pixmap>(pixbuf);
  SurfacePtr surface = ConvertPart(pixbuf, {0, 0, width, height});
  g_object_unref(pixbuf);
  if (!surface) {
    if (error) *error = "cannot allocate the image's pixels";
    return nullptr;
  }
  return std::make_shared<Pixmap>(std::move(surface));
}

PixmapPtr PixmapFromBitmap(const Bitmap& bitmap) {
  SurfacePtr surface =
      AdoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height));
  if (!surface) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < bitmap.height; ++y) {
    std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(stride),
                &bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width)],
                static_cast<size_t>(bitmap.width) * 4);
  }
  cairo_surface_mark_dirty(surface.get());
  return std::make_shared<Pixmap>(std::move(surface));
}

PixmapPtr FillPixmap(Size size, PixmapPtr reuse, const PixelFill& fill) {
  // A count of one means the caller moved in the last reference, so no other holder sees the
  // pixels change. A pixmap that is shared, of another size or without a surface is replaced by a
  // new one.
  cairo_surface_t* surface = reuse && reuse.use_count() == 1 ? reuse->surface() : nullptr;
  if (surface && PixmapSize(*reuse) == size) {
    cairo_surface_flush(surface);
    // A new cairo image surface starts zeroed; clearing gives `fill` the same transparent start on
    // reused pixels.
    std::memset(cairo_image_surface_get_data(surface), 0, SurfaceBytes(surface));
  } else {
    reuse.reset();
    SurfacePtr made =
        AdoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    if (!made) return nullptr;
    surface = made.get();
    reuse = std::make_shared<Pixmap>(std::move(made));
  }
  const bool filled = fill(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                           static_cast<size_t>(cairo_image_surface_get_stride(surface)) / 4);
  // Drops what cairo keeps made from the old pixels (an X server's copy).
  cairo_surface_mark_dirty(surface);
  // On failure the half-filled pixmap is dropped; a reused one is gone too, as its only reference
  // was handed in.
  return filled ? reuse : nullptr;
}

Size PixmapSize(const Pixmap& pixmap) {
  if (pixmap.surface()) {
    return {cairo_image_surface_get_width(pixmap.surface()),
            cairo_image_surface_get_height(pixmap.surface())};
  }
  return {gdk_pixbuf_get_width(pixmap.pixbuf()), gdk_pixbuf_get_height(pixmap.pixbuf())};
}

size_t PixmapBytes(const Pixmap& pixmap) {
  if (pixmap.surface()) return SurfaceBytes(pixmap.surface());
  return static_cast<size_t>(gdk_pixbuf_get_rowstride(pixmap.pixbuf())) *
         static_cast<size_t>(gdk_pixbuf_get_height(pixmap.pixbuf()));
}

bool PixmapDrawable(const Pixmap& pixmap) { return pixmap.surface() != nullptr; }

PixmapPtr PixmapPart(const Pixmap& pixmap, const Rect& part) {
  if (part.empty()) return nullptr;
  if (!pixmap.surface()) {
    SurfacePtr surface = ConvertPart(pixmap.pixbuf(), part);
    return surface ? std::make_shared<Pixmap>(std::move(surface)) : nullptr;
  }
  SurfacePtr out =
      AdoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width(), part.height()));
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Shifting the source left and up brings the part's corner to 0, 0: for a part from 10, 20 the
  // image is drawn at -10, -20 and the new surface's bounds cut off the rest.
  cairo_set_source_surface(cr, pixmap.surface(), -part.left, -part.top);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return std::make_shared<Pixmap>(std::move(out));
}

PixmapPtr ComposePixmap(Size size, const std::vector<std::pair<PixmapPtr, Point>>& pieces) {
  SurfacePtr out =
      AdoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (const auto& [piece, at] : pieces) {
    if (!piece || !piece->surface()) continue;
    const Size piece_size = PixmapSize(*piece);
    cairo_set_source_surface(cr, piece->surface(), at.x, at.y);
    // With SOURCE a later piece replaces what it overlaps, transparent pixels included. The
    // rectangle limits this to the piece's own area; painting the whole surface would clear the
    // pieces placed before.
    cairo_rectangle(cr, at.x, at.y, piece_size.width, piece_size.height);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return std::make_shared<Pixmap>(std::move(out));
}

PixmapPtr ScalePixmap(const Pixmap& source, Size size, const Rect& margin, double scale,
                      PixelFactor source_factor) {
  // Written as a negated test so that a NaN factor is refused too.
  if (!(source_factor.x >= 1 && source_factor.y >= 1)) return nullptr;
  if (!source.surface() || size.width <= 0 || size.height <= 0) return nullptr;
  // Rounding up leaves room for a last partial pixel: 101 units at scale 1.5 need 151.5 pixels and
  // get 152.
  SurfacePtr out = AdoptSurface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(size.width * scale)),
      static_cast<int>(std::ceil(size.height * scale))));
  if (!out) return nullptr;
  cairo_surface_set_device_scale(out.get(), scale, scale);
  cairo_t* cr = cairo_create(out.get());
  DrawNineGrid(cr, source.surface(), {0, 0, size.width, size.height}, margin, source_factor);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return std::make_shared<Pixmap>(std::move(out));
}

Bitmap PixmapPixels(const Pixmap& pixmap) {
  if (pixmap.surface()) return BitmapOfSurface(pixmap.surface());
  PixmapPtr whole = PixmapPart(pixmap, {0, 0, gdk_pixbuf_get_width(pixmap.pixbuf()),
                                        gdk_pixbuf_get_height(pixmap.pixbuf())});
  return whole ? BitmapOfSurface(whole->surface()) : Bitmap{};
}

}  // namespace kivelo::toolkit
