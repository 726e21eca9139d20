// An image the skins draw from, held so that drawing costs little and a window stays light:
//   - a plain image is decoded once into the drawing backend's pixels (shared by every skin
//     that names it, through UiContext::LoadImage);
//   - an animation is a frame sequence (the frames' PNG files one after another, each cropped
//     to its visible pixels, see tools/artwork): it stays compressed, and a frame drawn is
//     decoded once into a cache of bounded size, emptied when the animation stops, where it is
//     kept with its transparent runs left out (PackTransparentRuns): expanding it again is a
//     fill and a few copies, far cheaper than decoding the PNG, in less than half the memory;
//   - stretched draws keep a copy scaled to the destination once, so a still window does not
//     rescale on every paint;
//   - an image may have copies of the same picture at 1.5 and twice its pixels (the artwork's
//     <name>@1.5x.png and <name>@2x.png), the nearest decoded when first drawn on a scaled
//     screen, so scaled screens draw sharp images; what is left of the scale (a 125 % screen
//     reduces the 1.5x copy) is scaled here.
// What to decode, keep and drop is decided here; the pixels themselves are the backend's
// (toolkit/pixmap.h), drawn by Canvas::DrawImage. Bound to the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/geometry.h"
#include "toolkit/pixmap.h"

namespace kivelo::toolkit {

class Image {
 public:
  // Bytes of a sequence's cached frames kept (packed, and the frame last drawn expanded), the
  // latest first. A window animation's frames fit (the waiting one's 6 MiB packed): a looping
  // animation decodes each frame's PNG once while it plays (a PNG decode per frame at 50
  // frames a second would cost a tenth of a core), and keeps nothing once it stops.
  static constexpr size_t kFrameCacheBytes = size_t{16} << 20;
  // The same for a copy, whose frames have up to four times the pixels: the waiting
  // animation's loop at 200 % is 23 MiB packed (53 MiB decoded), and the whole window stays
  // well within its 128 MiB there.
  static constexpr size_t kDoubleFrameCacheBytes = size_t{32} << 20;
  // The copy drawn is the nearest of 1x, 1.5x and 2x to the device scale, the larger one
  // halfway between: the 1.5x copy from 125 %, the double copy from 175 % (or the other copy
  // where one is missing). The scale alone decides, so a window at 100 % draws exactly as it
  // did without copies.
  static constexpr double kOneAndHalfScaleFrom = 1.25;
  static constexpr double kDoubleScaleFrom = 1.75;
  // Parts of an image too large to draw whole kept converted.
  static constexpr size_t kCachedParts = 4;
  // Scaled copies kept per image (one per state of a stretched button face).
  static constexpr size_t kCachedScaled = 4;

  // Whether a frame sequence copies its compressed bytes or keeps viewing them (bytes that live
  // as long as the process: ResourceProvider::ReadInPlace).
  enum class Bytes { kCopy, kLiveForever };
  // Any format the backend reads (PNG for the skins; downloaded icons), or a
  // frame sequence. Null with the decoder's message in `error` when the bytes are not an image.
  static std::shared_ptr<Image> Decode(std::string_view bytes, std::string* error,
                                       Bytes keep = Bytes::kCopy);
  // An image of pixels in memory (tests and generated pictures); null for an empty bitmap.
  static std::shared_ptr<Image> FromBitmap(const Bitmap& bitmap);

  ~Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Of the whole image; a sequence is as wide as its frames side by side.
  int width() const { return width_; }
  int height() const { return height_; }
  bool is_sequence() const { return !frames_.empty(); }

  // A copy of the same picture at 1.5 (each side rounded to whole pixels per frame: within
  // 1.25 to 1.75 times) or twice (exactly) the pixels, made by `load` when first drawn at a
  // device scale it is the nearest copy for (on the UI thread); a copy that does not decode or
  // is not of its size is left unused, with a line on stderr, and the other copy, else this
  // image, is drawn instead.
  enum class Copy { kOneAndHalf, kDouble };
  using Loader = std::function<std::shared_ptr<Image>()>;
  void SetCopy(Copy which, Loader load) { copies_[Index(which)].load = std::move(load); }
  // The copy once loaded and used, else null (tests).
  const Image* copy(Copy which) const { return copies_[Index(which)].image.get(); }

  // Decoded pixels for `source`, for a draw at the device `scale`: `pixmap` holds the pixels from
  // `origin` on, `factor` pixmap pixels per image pixel (those of the copy they come from;
  // `origin` is in those pixels); `source` is transparent wherever the pixmap does not reach. A
  // null pixmap when nothing of `source` is visible. Decodes a sequence's frame when it is not
  // cached.
  struct Pixels {
    PixmapPtr pixmap;
    Point origin;
    PixelFactor factor;
  };
  Pixels PixelsOf(const Rect& source, double scale = 1);
  // The part of `source` that may hold visible pixels, found without decoding: all of it for a
  // plain image, the frame's cropped rectangle for a sequence (with those of its copies, in
  // this image's pixels, once they are drawn from).
  Rect VisibleArea(const Rect& source) const;
  // A drawable pixmap of the part `source` (clipped to the image), transparent where nothing
  // is drawn; null when the part is empty. Read only: the whole of a plain image is the
  // image's own pixmap.
  PixmapPtr Part(const Rect& source);
  // `source` stretched into `size` with the nine-grid `margin`, at the device `scale`: made once
  // and kept among the latest kCachedScaled. From the copy nearest to `scale`.
  PixmapPtr Scaled(const Rect& source, Size size, const Rect& margin, double scale);

  // Drops what can be decoded again: a sequence's frames and the scaled copies (an animation
  // that has stopped, a page left for good).
  void ReleaseDecoded();
  // Frames cached, and the bytes they take (the frame last drawn counted expanded too).
  size_t decoded_frames() const { return decoded_frames_; }
  size_t decoded_bytes() const;
  // PNG decodes of frames so far (a frame found in the cache needs none).
  size_t frame_decodes() const { return frame_decodes_; }
  // Another limit than kFrameCacheBytes (tests); the frame last drawn always stays.
  void set_frame_cache_limit(size_t bytes) { frame_cache_limit_ = bytes; }

 private:
  struct Frame {
    std::string_view png;          // within bytes_
    Rect area;                     // the cropped pixels, in frame coordinates
    std::vector<uint32_t> packed;  // while cached: PackTransparentRuns of its pixels
    uint64_t last_used = 0;
  };
  struct ScaledCopy {
    Rect source;
    Size size;
    Rect margin;
    double scale;
    PixmapPtr pixmap;
  };

  struct ScaleCopy {
    Loader load;  // until first asked for
    std::shared_ptr<Image> image;
  };

  Image() = default;
  static constexpr size_t Index(Copy which) { return which == Copy::kDouble ? 1 : 0; }
  // The copy `which`, loaded on first use; null when there is none of its size.
  Image* LoadedCopy(Copy which);
  // This image, or the copy nearest to the device `scale` that there is, with its factor.
  std::pair<Image*, PixelFactor> SourceFor(double scale);
  // `r` in the pixels of `copy`, a copy of this image.
  Rect InCopy(const Rect& r, const Image& copy) const;
  static std::shared_ptr<Image> DecodeSequence(std::string_view bytes, std::string* error,
                                               Bytes keep);
  PixmapPtr DecodedFrame(int index);
  // The union of the cropped areas of this sequence's frames within `part` (inside the image).
  Rect SequenceVisibleArea(const Rect& part) const;

  int width_ = 0;
  int height_ = 0;
  // A plain image; too large to draw whole, its parts are converted when drawn.
  PixmapPtr whole_;
  bool whole_drawable_ = false;
  std::list<std::pair<Rect, PixmapPtr>> part_cache_;  // most recent first
  // A sequence: the file's bytes (a copy, or where they live for good) and its frames.
  std::string owned_bytes_;
  std::string_view bytes_;
  std::vector<Frame> frames_;
  Size frame_size_;
  Rect frames_box_;  // the union of the frames' cropped areas
  size_t decoded_frames_ = 0;
  size_t frame_decodes_ = 0;
  // The frame last drawn, expanded, so that repaints between two ticks expand nothing.
  int shown_index_ = -1;
  PixmapPtr shown_;
  uint64_t use_clock_ = 0;
  size_t frame_cache_limit_ = kFrameCacheBytes;
  std::list<ScaledCopy> scaled_cache_;  // most recent first
  // The 1.5x and the double copy: their loaders until first asked for, then the copies.
  ScaleCopy copies_[2];
};

// The frames of a frame sequence: each frame's PNG bytes with the frame's full size and where
// its cropped pixels lie. Empty when `bytes` is not a frame sequence (a plain PNG, or damaged).
struct SequenceFrame {
  std::string_view png;
  Size frame_size;
  Rect area;
};
std::vector<SequenceFrame> SplitFrameSequence(std::string_view bytes);

// Premultiplied pixels with their transparent runs left out, row after row: the row's number
// of spans, then for each span the transparent pixels before it, its pixel count and its
// pixels. Transparent gaps of a pixel or two stay in the spans (a span costs two words).
std::vector<uint32_t> PackTransparentRuns(const Bitmap& bitmap);
// The pixels of `size` back from their packed form; an empty bitmap when `packed` is not the
// packed form of a picture of that size (a span past its row, words missing or left over).
Bitmap UnpackTransparentRuns(std::span<const uint32_t> packed, Size size);
// The same written into `pixels`, rows `stride` pixels apart, transparent already: only the
// spans are written. False, with some of them written, when `packed` is not such a form.
bool UnpackTransparentRuns(std::span<const uint32_t> packed, Size size, uint32_t* pixels,
                           size_t stride);

}  // namespace kivelo::toolkit
