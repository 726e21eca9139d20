// An image the skins draw from, held so that drawing costs little and a window stays light:
//   - a plain image is decoded once into a premultiplied cairo surface (shared by every skin
//     that names it, through UiContext::LoadImage);
//   - an animation is a frame sequence (the frames' PNG files one after another, each cropped
//     to its visible pixels, see tools/artwork): it stays compressed, and frames are decoded
//     when drawn into a cache of bounded size, emptied when the animation stops;
//   - stretched draws keep a copy scaled to the destination once, so a still window does not
//     rescale on every paint.
// Bound to the UI thread.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/geometry.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kivelo::toolkit {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

class Image {
 public:
  // Bytes of a sequence's decoded frames kept, the latest first. A window animation's cropped
  // frames fit (the waiting one's about 14 MB): a looping animation decodes each frame once
  // while it plays (a PNG decode per frame at 50 frames a second would cost a tenth of a
  // core), and keeps nothing once it stops.
  static constexpr size_t kFrameCacheBytes = size_t{16} << 20;
  // Parts of an image too wide for one surface kept converted.
  static constexpr size_t kCachedParts = 4;
  // Scaled copies kept per image (one per state of a stretched button face).
  static constexpr size_t kCachedScaled = 4;

  // Any format gdk-pixbuf reads (PNG for the skins; downloaded icons), or a frame
  // sequence. Null with the decoder's message in `error` when the bytes are not an image.
  static std::shared_ptr<Image> Decode(std::string_view bytes, std::string* error);
  // An image of a cairo surface's pixels (tests and generated pictures).
  static std::shared_ptr<Image> FromSurface(cairo_surface_t* surface);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Of the whole image; a sequence is as wide as its frames side by side.
  int width() const { return width_; }
  int height() const { return height_; }
  bool is_sequence() const { return !frames_.empty(); }

  // Decoded pixels for `source`: `surface` holds the image's pixels from `origin` on (image
  // coordinates); `source` is transparent wherever the surface does not reach. A null surface
  // when nothing of `source` is visible. Decodes a sequence's frame when it is not cached.
  struct Pixels {
    SurfacePtr surface;
    Point origin;
  };
  Pixels PixelsOf(const Rect& source);
  // The part of `source` that may hold visible pixels, found without decoding: all of it for a
  // plain image, the frame's cropped rectangle for a sequence.
  Rect VisibleArea(const Rect& source) const;
  // A premultiplied ARGB32 surface of the part `source` (clipped to the image), transparent
  // where nothing is drawn; null when the part is empty.
  SurfacePtr Surface(const Rect& source);
  // `source` stretched into `size` with the nine-grid `margin`, at the device `scale`: made once
  // and kept among the latest kCachedScaled.
  SurfacePtr Scaled(const Rect& source, Size size, const Rect& margin, double scale);

  // Drops what can be decoded again: a sequence's frames and the scaled copies (an animation
  // that has stopped, a page left for good).
  void ReleaseDecoded();
  size_t decoded_frames() const { return decoded_frames_; }
  size_t decoded_bytes() const { return frame_cache_bytes_; }
  // Another limit than kFrameCacheBytes (tests); the frame last drawn always stays.
  void set_frame_cache_limit(size_t bytes) { frame_cache_limit_ = bytes; }

 private:
  struct Frame {
    std::string_view png;  // within bytes_
    Rect area;             // the cropped pixels, in frame coordinates
    SurfacePtr decoded;    // while cached
    uint64_t last_used = 0;
  };
  struct ScaledCopy {
    Rect source;
    Size size;
    Rect margin;
    double scale;
    SurfacePtr surface;
  };

  Image() = default;
  static std::shared_ptr<Image> DecodeSequence(std::string_view bytes, std::string* error);
  SurfacePtr DecodedFrame(int index);

  int width_ = 0;
  int height_ = 0;
  // A plain image: the whole image, or (wider than a cairo surface may be) the pixbuf with
  // parts converted when drawn.
  SurfacePtr whole_;
  GdkPixbuf* pixbuf_ = nullptr;
  std::list<std::pair<Rect, SurfacePtr>> part_cache_;  // most recent first
  // A sequence: the file's bytes and its frames.
  std::string bytes_;
  std::vector<Frame> frames_;
  Size frame_size_;
  size_t decoded_frames_ = 0;
  size_t frame_cache_bytes_ = 0;
  uint64_t use_clock_ = 0;
  size_t frame_cache_limit_ = kFrameCacheBytes;
  std::list<ScaledCopy> scaled_cache_;  // most recent first
};

// The frames of a frame sequence: each frame's PNG bytes with the frame's full size and where
// its cropped pixels lie. Empty when `bytes` is not a frame sequence (a plain PNG, or damaged).
struct SequenceFrame {
  std::string_view png;
  Size frame_size;
  Rect area;
};
std::vector<SequenceFrame> SplitFrameSequence(std::string_view bytes);

// Draws `source` of `image` stretched into `dest`, with `margin` (left, top, right, bottom, in
// pixels of both the image and the destination) kept unstretched: the nine-grid. Drawn at its
// own size it is copied straight; stretched, from the image's scaled copy.
void DrawImagePart(cairo_t* cr, Image& image, const Rect& source, const Rect& dest,
                   const Rect& margin = {});

}  // namespace kivelo::toolkit
