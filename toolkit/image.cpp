#include "toolkit/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kivelo::toolkit {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The chunk a frame sequence adds to each frame's PNG: the full frame's width and height and the
// left and top of the cropped pixels within it, four big-endian 32-bit numbers.
constexpr std::string_view kFrameChunk = "anFr";

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  auto b = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

SurfacePtr Adopt(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return SurfacePtr(surface, cairo_surface_destroy);
}

size_t SurfaceBytes(cairo_surface_t* surface) {
  return static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
         static_cast<size_t>(cairo_image_surface_get_height(surface));
}

// The premultiplied ARGB32 pixels of `part` (within the pixbuf).
SurfacePtr ConvertPart(GdkPixbuf* pixbuf, const Rect& part) {
  SurfacePtr surface =
      Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width(), part.height()));
  if (!surface) return nullptr;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  unsigned char* out = cairo_image_surface_get_data(surface.get());
  int out_stride = cairo_image_surface_get_stride(surface.get());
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
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

GdkPixbuf* DecodePixbuf(std::string_view bytes, std::string* error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* gerror = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), &gerror);
  // close must always run, also after a failed write, or the loader warns when freed.
  bool closed = gdk_pixbuf_loader_close(loader, ok ? &gerror : nullptr);
  GdkPixbuf* pixbuf = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    if (error) *error = gerror ? gerror->message : "not an image";
  } else {
    g_object_ref(pixbuf);
  }
  if (gerror) g_error_free(gerror);
  g_object_unref(loader);
  return pixbuf;
}

// Draws one nine-grid cell: `src` of `frame` stretched into `dst`.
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

void DrawNineGrid(cairo_t* cr, cairo_surface_t* frame, const Rect& dest, const Rect& margin) {
  int sw = cairo_image_surface_get_width(frame);
  int sh = cairo_image_surface_get_height(frame);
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
      DrawCell(cr, frame, {sx[col], sy[row], sx[col + 1], sy[row + 1]},
               {dx[col], dy[row], dx[col + 1], dy[row + 1]});
    }
  }
}

}  // namespace

std::vector<SequenceFrame> SplitFrameSequence(std::string_view bytes) {
  std::vector<SequenceFrame> frames;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t start = at;
    if (bytes.substr(at, kPngSignature.size()) != kPngSignature) return {};
    at += kPngSignature.size();
    SequenceFrame frame;
    bool ended = false, framed = false;
    Size crop;
    while (!ended) {
      if (bytes.size() - at < 12) return {};
      const uint32_t length = BigEndian32(bytes, at);
      if (length > bytes.size() - at - 12) return {};
      std::string_view type = bytes.substr(at + 4, 4);
      std::string_view data = bytes.substr(at + 8, length);
      if (type == "IHDR" && length == 13) {
        crop = {static_cast<int>(BigEndian32(data, 0)), static_cast<int>(BigEndian32(data, 4))};
      } else if (type == kFrameChunk && length == 16) {
        frame.frame_size = {static_cast<int>(BigEndian32(data, 0)),
                            static_cast<int>(BigEndian32(data, 4))};
        frame.area =
            Rect::FromXywh(static_cast<int>(BigEndian32(data, 8)),
                           static_cast<int>(BigEndian32(data, 12)), crop.width, crop.height);
        framed = true;
      }
      ended = type == "IEND";
      at += 12 + length;
    }
    const Rect whole{0, 0, frame.frame_size.width, frame.frame_size.height};
    if (!framed || frame.area.empty() || whole.Intersect(frame.area) != frame.area) return {};
    if (!frames.empty() && frames.front().frame_size != frame.frame_size) return {};
    frame.png = bytes.substr(start, at - start);
    frames.push_back(frame);
  }
  return frames;
}

std::shared_ptr<Image> Image::Decode(std::string_view bytes, std::string* error) {
  std::string why;
  if (auto sequence = DecodeSequence(bytes, &why)) return sequence;
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  GdkPixbuf* pixbuf = DecodePixbuf(bytes, error);
  if (pixbuf == nullptr) return nullptr;
  std::shared_ptr<Image> image(new Image());
  image->width_ = gdk_pixbuf_get_width(pixbuf);
  image->height_ = gdk_pixbuf_get_height(pixbuf);
  // Wider than a cairo image surface may be: parts are converted when drawn.
  if (image->width_ > 32767 || image->height_ > 32767) {
    image->pixbuf_ = pixbuf;
    return image;
  }
  image->whole_ = ConvertPart(pixbuf, {0, 0, image->width_, image->height_});
  g_object_unref(pixbuf);
  if (!image->whole_) {
    if (error) *error = "cannot allocate the image's pixels";
    return nullptr;
  }
  return image;
}

std::shared_ptr<Image> Image::DecodeSequence(std::string_view bytes, std::string* error) {
  std::vector<SequenceFrame> split = SplitFrameSequence(bytes);
  if (split.empty()) {
    // A damaged sequence must not pass for its first frame (a decoder stops after one PNG).
    constexpr size_t kFirstChunkType = 8 + 4 + 4 + 13 + 4 + 4;  // after the IHDR chunk
    if (bytes.size() >= kFirstChunkType + kFrameChunk.size() &&
        bytes.substr(kFirstChunkType, kFrameChunk.size()) == kFrameChunk) {
      if (error) *error = "a damaged frame sequence";
    }
    return nullptr;
  }
  std::shared_ptr<Image> image(new Image());
  image->bytes_ = std::string(bytes);
  image->frame_size_ = split.front().frame_size;
  image->width_ = image->frame_size_.width * static_cast<int>(split.size());
  image->height_ = image->frame_size_.height;
  for (const SequenceFrame& f : split) {
    size_t offset = static_cast<size_t>(f.png.data() - bytes.data());
    image->frames_.push_back(
        {std::string_view(image->bytes_).substr(offset, f.png.size()), f.area});
  }
  // The first frame decodes now, so a damaged sequence is refused here, not when drawn.
  if (!image->DecodedFrame(0)) {
    if (error) *error = "the first frame does not decode";
    return nullptr;
  }
  return image;
}

std::shared_ptr<Image> Image::FromSurface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  std::shared_ptr<Image> image(new Image());
  image->width_ = cairo_image_surface_get_width(surface);
  image->height_ = cairo_image_surface_get_height(surface);
  image->whole_ =
      Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->width_, image->height_));
  if (!image->whole_) return nullptr;
  cairo_t* cr = cairo_create(image->whole_.get());
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image->whole_.get());
  return image;
}

Image::~Image() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

SurfacePtr Image::DecodedFrame(int index) {
  Frame& frame = frames_[static_cast<size_t>(index)];
  frame.last_used = ++use_clock_;
  if (frame.decoded) return frame.decoded;
  GdkPixbuf* pixbuf = DecodePixbuf(frame.png, nullptr);
  if (pixbuf == nullptr) return nullptr;
  SurfacePtr surface;
  if (gdk_pixbuf_get_width(pixbuf) == frame.area.width() &&
      gdk_pixbuf_get_height(pixbuf) == frame.area.height()) {
    surface = ConvertPart(pixbuf, {0, 0, frame.area.width(), frame.area.height()});
  }
  g_object_unref(pixbuf);
  if (!surface) return nullptr;
  frame.decoded = surface;
  ++decoded_frames_;
  frame_cache_bytes_ += SurfaceBytes(surface.get());
  // Over the limit: the frames drawn longest ago go (a scan, only when one is decoded).
  while (frame_cache_bytes_ > frame_cache_limit_ && decoded_frames_ > 1) {
    Frame* oldest = nullptr;
    for (Frame& f : frames_) {
      if (f.decoded && (!oldest || f.last_used < oldest->last_used)) oldest = &f;
    }
    frame_cache_bytes_ -= SurfaceBytes(oldest->decoded.get());
    oldest->decoded.reset();
    --decoded_frames_;
  }
  return surface;
}

Rect Image::VisibleArea(const Rect& source) const {
  Rect part = source.Intersect({0, 0, width_, height_});
  if (!is_sequence() || part.empty()) return part;
  // The cropped areas of every frame `part` touches, as one rectangle.
  Rect area;
  const int fw = frame_size_.width;
  for (int i = part.left / fw; i * fw < part.right; ++i) {
    Rect frame = frames_[static_cast<size_t>(i)].area.Offset(i * fw, 0).Intersect(part);
    if (frame.empty()) continue;
    area = area.empty()
               ? frame
               : Rect{std::min(area.left, frame.left), std::min(area.top, frame.top),
                      std::max(area.right, frame.right), std::max(area.bottom, frame.bottom)};
  }
  return area;
}

Image::Pixels Image::PixelsOf(const Rect& source) {
  Rect part = source.Intersect({0, 0, width_, height_});
  if (part.empty()) return {};
  if (whole_) return {whole_, {0, 0}};
  if (is_sequence()) {
    const int fw = frame_size_.width;
    const int index = part.left / fw;
    if ((part.right - 1) / fw == index) {
      const Rect area = frames_[static_cast<size_t>(index)].area.Offset(index * fw, 0);
      if (area.Intersect(part).empty()) return {};
      return {DecodedFrame(index), {area.left, area.top}};
    }
  }
  return {Surface(part), {part.left, part.top}};
}

SurfacePtr Image::Surface(const Rect& source) {
  Rect part = source.Intersect({0, 0, width_, height_});
  if (part.empty()) return nullptr;
  if (pixbuf_) {
    for (auto it = part_cache_.begin(); it != part_cache_.end(); ++it) {
      if (it->first == part) {
        part_cache_.splice(part_cache_.begin(), part_cache_, it);
        return it->second;
      }
    }
    SurfacePtr surface = ConvertPart(pixbuf_, part);
    if (!surface) return nullptr;
    part_cache_.emplace_front(part, surface);
    if (part_cache_.size() > kCachedParts) part_cache_.pop_back();
    return surface;
  }
  SurfacePtr out =
      Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width(), part.height()));
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (whole_) {
    cairo_set_source_surface(cr, whole_.get(), -part.left, -part.top);
    cairo_paint(cr);
  } else {
    const int fw = frame_size_.width;
    for (int i = part.left / fw; i * fw < part.right; ++i) {
      const Rect area = frames_[static_cast<size_t>(i)].area.Offset(i * fw, 0);
      if (area.Intersect(part).empty()) continue;
      SurfacePtr frame = DecodedFrame(i);
      if (!frame) continue;
      cairo_set_source_surface(cr, frame.get(), area.left - part.left, area.top - part.top);
      cairo_rectangle(cr, area.left - part.left, area.top - part.top, area.width(), area.height());
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

SurfacePtr Image::Scaled(const Rect& source, Size size, const Rect& margin, double scale) {
  for (auto it = scaled_cache_.begin(); it != scaled_cache_.end(); ++it) {
    if (it->source == source && it->size == size && it->margin == margin && it->scale == scale) {
      scaled_cache_.splice(scaled_cache_.begin(), scaled_cache_, it);
      return it->surface;
    }
  }
  SurfacePtr part = Surface(source);
  if (!part || size.width <= 0 || size.height <= 0) return nullptr;
  SurfacePtr out = Adopt(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(size.width * scale)),
      static_cast<int>(std::ceil(size.height * scale))));
  if (!out) return nullptr;
  cairo_surface_set_device_scale(out.get(), scale, scale);
  cairo_t* cr = cairo_create(out.get());
  DrawNineGrid(cr, part.get(), {0, 0, size.width, size.height}, margin);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  scaled_cache_.push_front({source, size, margin, scale, out});
  if (scaled_cache_.size() > kCachedScaled) scaled_cache_.pop_back();
  return out;
}

void Image::ReleaseDecoded() {
  for (Frame& f : frames_) f.decoded.reset();
  decoded_frames_ = 0;
  frame_cache_bytes_ = 0;
  part_cache_.clear();
  scaled_cache_.clear();
}

void DrawImagePart(cairo_t* cr, Image& image, const Rect& source, const Rect& dest,
                   const Rect& margin) {
  Rect part = source.Intersect({0, 0, image.width(), image.height()});
  if (part.empty() || dest.empty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
  cairo_clip(cr);
  if (part.width() == dest.width() && part.height() == dest.height()) {
    // At its own size every nine-grid cell is a plain copy: the part is copied as a whole.
    Image::Pixels pixels = image.PixelsOf(part);
    if (pixels.surface) {
      cairo_set_source_surface(cr, pixels.surface.get(), dest.left + pixels.origin.x - part.left,
                               dest.top + pixels.origin.y - part.top);
      cairo_paint(cr);
    }
  } else {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    SurfacePtr scaled = image.Scaled(part, {dest.width(), dest.height()}, margin, sx);
    if (scaled) {
      cairo_set_source_surface(cr, scaled.get(), dest.left, dest.top);
      cairo_paint(cr);
    }
  }
  cairo_restore(cr);
}

}  // namespace kivelo::toolkit
