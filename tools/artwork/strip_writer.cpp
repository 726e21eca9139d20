#include "tools/artwork/strip_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kivelo::artwork {
namespace {

uint8_t Unpremultiply(uint32_t channel, uint32_t alpha) {
  uint32_t v = (channel * 255 + alpha / 2) / alpha;
  return uint8_t(v > 255 ? 255 : v);
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Copies the part `box` of a cairo ARGB32 surface (premultiplied, native-endian words) into the
// pixbuf at column `left`.
void CopyFrame(cairo_surface_t* surface, const Box& box, GdkPixbuf* strip, int left) {
  cairo_surface_flush(surface);
  const unsigned char* src = cairo_image_surface_get_data(surface);
  int src_stride = cairo_image_surface_get_stride(surface);
  int width = box.width;
  int height = box.height;
  guchar* dst = gdk_pixbuf_get_pixels(strip);
  int dst_stride = gdk_pixbuf_get_rowstride(strip);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = src + size_t(y + box.y) * src_stride + size_t(box.x) * 4;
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

void PutBigEndian32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xFF));
}

// Appends the chunk `type` with `body` to `out`.
void PutChunk(std::string* out, const char* type, const std::string& body) {
  PutBigEndian32(out, uint32_t(body.size()));
  const size_t start = out->size();
  *out += type;
  *out += body;
  PutBigEndian32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out->data() + start),
                                     uInt(out->size() - start))));
}

// The PNG bytes of a pixbuf (8-bit RGBA), appended to `out`: every row unfiltered, deflated at
// the highest level. The artwork is mostly transparent space and soft glows, which the usual
// per-row filter choice compresses worse (a sixth larger for the animations, measured), and
// the artwork is most of the Windows program's size. No text chunks and no time stamp: two
// runs give the same bytes. A frame of a sequence gives `frame_place`, the body of the chunk
// that says where it lies in the frame, written right after the header.
bool Encode(GdkPixbuf* pixbuf, std::string* out, std::string* error,
            const std::string* frame_place = nullptr) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  std::string rows;
  rows.reserve(size_t(height) * (size_t(width) * 4 + 1));
  for (int y = 0; y < height; ++y) {
    rows.push_back('\0');  // filter: none
    rows.append(reinterpret_cast<const char*>(pixels + size_t(y) * stride), size_t(width) * 4);
  }
  uLongf packed_size = compressBound(uLong(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    *error = "cannot deflate " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  packed.resize(packed_size);
  std::string header;
  PutBigEndian32(&header, uint32_t(width));
  PutBigEndian32(&header, uint32_t(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
  *out += "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  if (frame_place) PutChunk(out, "anFr", *frame_place);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", "");
  return true;
}

// Saves the bytes unless the file already holds exactly those: an unchanged image keeps its
// time stamp, so the build does not bundle and compile the resources again.
bool SaveIfChanged(const std::string& bytes, const std::string& path, std::string* error) {
  gchar* old = nullptr;
  gsize old_size = 0;
  bool same = g_file_get_contents(path.c_str(), &old, &old_size, nullptr) &&
              old_size == bytes.size() && std::memcmp(old, bytes.data(), bytes.size()) == 0;
  g_free(old);
  GError* gerror = nullptr;
  bool ok = same || g_file_set_contents(path.c_str(), bytes.data(), gssize(bytes.size()), &gerror);
  if (!ok) {
    *error = gerror != nullptr ? gerror->message : "cannot write";
    g_clear_error(&gerror);
  }
  return ok;
}

// The smallest box around the frame's visible pixels; 1x1 at the origin for an empty frame.
Box VisibleBox(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int left = width, top = height, right = 0, bottom = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      if ((row[x] >> 24) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) return {0, 0, 1, 1};
  return {left, top, right - left, bottom - top};
}

// One frame of a sequence: its visible box as a PNG, with the chunk that says where the box
// lies in the frame (read by the toolkit's image, toolkit/image.cpp) right after the header.
bool AppendSequenceFrame(cairo_surface_t* surface, std::string* out, std::string* error) {
  Box box = VisibleBox(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, box.width, box.height);
  if (pixbuf == nullptr) {
    *error = "cannot allocate a frame";
    return false;
  }
  CopyFrame(surface, box, pixbuf, 0);
  std::string place;
  for (int v : {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                box.x, box.y}) {
    PutBigEndian32(&place, uint32_t(v));
  }
  bool ok = Encode(pixbuf, out, error, &place);
  g_object_unref(pixbuf);
  return ok;
}

}  // namespace

bool IsAnimation(const ImageSpec& spec) {
  return spec.states >= kSequenceMinFrames && spec.height >= kSequenceMinHeight;
}

bool HasDoubleScale(const ImageSpec& spec) {
  // Within 5 % of double resolution already (the finished page's 682x396 for 340x200) counts.
  return 10 * (spec.width / spec.states) < 19 * spec.shown_width ||
         10 * spec.height < 19 * spec.shown_height;
}

bool WriteStrip(const ImageSpec& spec, const std::string& path, std::string* error, double scale) {
  const bool sequence = IsAnimation(spec);
  // Every frame the same whole number of pixels wide, so frame i of every copy covers the same
  // part of the picture: the frame's size is rounded and the picture scaled by that ratio.
  const int unscaled_frame = spec.width / spec.states;
  const int frame_width = static_cast<int>(std::lround(unscaled_frame * scale));
  const int height = static_cast<int>(std::lround(spec.height * scale));
  const int width =
      frame_width * spec.states +
      static_cast<int>(std::lround((spec.width - unscaled_frame * spec.states) * scale));
  GdkPixbuf* strip =
      sequence ? nullptr : gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (!sequence && strip == nullptr) {
    *error = "cannot allocate " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  if (strip) gdk_pixbuf_fill(strip, 0);
  std::string bytes;
  bool ok = true;
  for (int i = 0; i < spec.states && ok; ++i) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame_width, height);
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      *error = cairo_status_to_string(cairo_status(cr));
      ok = false;
    } else {
      cairo_scale(cr, double(frame_width) / spec.shown_width, double(height) / spec.shown_height);
      spec.paint(cr, Frame{i, spec.states, double(spec.shown_width), double(spec.shown_height)});
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        *error = std::string("drawing frame ") + std::to_string(i) + ": " +
                 cairo_status_to_string(cairo_status(cr));
        ok = false;
      } else if (sequence) {
        ok = AppendSequenceFrame(surface, &bytes, error);
      } else {
        CopyFrame(surface, {0, 0, frame_width, height}, strip, i * frame_width);
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  if (ok && strip) ok = Encode(strip, &bytes, error);
  if (ok) ok = SaveIfChanged(bytes, path, error);
  if (strip) g_object_unref(strip);
  return ok;
}

}  // namespace kivelo::artwork
