#include "tools/artwork/strip_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>

namespace kivelo::artwork {
namespace {

uint8_t Unpremultiply(uint32_t channel, uint32_t alpha) {
  uint32_t v = (channel * 255 + alpha / 2) / alpha;
  return uint8_t(v > 255 ? 255 : v);
}

// Copies a cairo ARGB32 surface (premultiplied, native-endian words) into the pixbuf at column
// `left`.
void CopyFrame(cairo_surface_t* surface, GdkPixbuf* strip, int left) {
  cairo_surface_flush(surface);
  const unsigned char* src = cairo_image_surface_get_data(surface);
  int src_stride = cairo_image_surface_get_stride(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  guchar* dst = gdk_pixbuf_get_pixels(strip);
  int dst_stride = gdk_pixbuf_get_rowstride(strip);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = src + size_t(y) * src_stride;
    guchar* out = dst + size_t(y) * dst_stride + size_t(left) * 4;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      uint32_t p;
      std::memcpy(&p, in, 4);
      uint32_t a = p >> 24;
      if (a == 0) {
        std::memset(out, 0, 4);
        continue;
      }
      out[0] = Unpremultiply((p >> 16) & 0xFF, a);
      out[1] = Unpremultiply((p >> 8) & 0xFF, a);
      out[2] = Unpremultiply(p & 0xFF, a);
      out[3] = uint8_t(a);
    }
  }
}

// Saves the strip as PNG unless the file already holds exactly those bytes: an unchanged image
// keeps its time stamp, so the build does not bundle and compile the resources again.
bool SaveIfChanged(GdkPixbuf* strip, const std::string& path, std::string* error) {
  gchar* png = nullptr;
  gsize size = 0;
  GError* gerror = nullptr;
  // No text chunks and no time stamp: two runs give the same bytes.
  if (!gdk_pixbuf_save_to_buffer(strip, &png, &size, "png", &gerror, "compression", "6", nullptr)) {
    *error = gerror != nullptr ? gerror->message : "cannot encode";
    g_clear_error(&gerror);
    return false;
  }
  gchar* old = nullptr;
  gsize old_size = 0;
  bool same = g_file_get_contents(path.c_str(), &old, &old_size, nullptr) && old_size == size &&
              std::memcmp(old, png, size) == 0;
  g_free(old);
  bool ok = same || g_file_set_contents(path.c_str(), png, gssize(size), &gerror);
  if (!ok) {
    *error = gerror != nullptr ? gerror->message : "cannot write";
    g_clear_error(&gerror);
  }
  g_free(png);
  return ok;
}

}  // namespace

bool WriteStrip(const ImageSpec& spec, const std::string& path, std::string* error) {
  GdkPixbuf* strip = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, spec.width, spec.height);
  if (strip == nullptr) {
    *error = "cannot allocate " + std::to_string(spec.width) + "x" + std::to_string(spec.height);
    return false;
  }
  gdk_pixbuf_fill(strip, 0);
  const int frame_width = spec.width / spec.states;
  bool ok = true;
  for (int i = 0; i < spec.states && ok; ++i) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame_width, spec.height);
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      *error = cairo_status_to_string(cairo_status(cr));
      ok = false;
    } else {
      cairo_scale(cr, double(frame_width) / spec.shown_width,
                  double(spec.height) / spec.shown_height);
      spec.paint(cr, Frame{i, spec.states, double(spec.shown_width), double(spec.shown_height)});
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        *error = std::string("drawing frame ") + std::to_string(i) + ": " +
                 cairo_status_to_string(cairo_status(cr));
        ok = false;
      } else {
        CopyFrame(surface, strip, i * frame_width);
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  if (ok) ok = SaveIfChanged(strip, path, error);
  g_object_unref(strip);
  return ok;
}

}  // namespace kivelo::artwork
