/*
 * Cuts frame sequences into PNG files, packs and expands pixels without their transparent runs,
 * and picks the pixels a draw gets. Decode tries the bytes as a sequence first and as a plain
 * picture after that. A draw enters through PixelsOf or Scaled, where SourceFor chooses this image
 * or a loaded copy; the pixels then come from the plain pixmap, from Part or from DecodedFrame.
 * DecodedFrame goes from PNG to packed words to the one expanded pixmap, and keeps packed,
 * decoded_frames_, shown_index_ and shown_ in step, which ReleaseDecoded must do too.
 */
#include "toolkit/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kivelo::toolkit {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The chunk a frame sequence adds to each frame's PNG: the full frame's width and height and the
// left and top of the cropped pixels within it, four big-endian 32-bit numbers.
constexpr std::string_view kFrameChunk = "anFr";

// The caller makes sure that four bytes follow `at`. Without the cast to unsigned char, a byte
// such as 0x89 could widen as a negative number and set the bits above it.
uint32_t BigEndian32(std::string_view bytes, size_t at) {
  auto b = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// An empty rectangle is not skipped: one at 0, 0 would pull the result to the origin. Callers
// therefore test empty() and take the first area as it is.
Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

enum class Round { kDown, kNearest, kUp };
// `v` of a side `from` long on a side `to` long, rounded to whole pixels.
int Rescaled(int v, int from, int to, Round round) {
  // In double, because the product of two pixel counts may not fit an int. 5 of 10 on a side of 15
  // is 7.5: kDown gives 7, kUp and kNearest give 8. `from` must not be 0.
  const double exact = static_cast<double>(v) * to / from;
  switch (round) {
    case Round::kDown:
      return static_cast<int>(std::floor(exact));
    case Round::kUp:
      return static_cast<int>(std::ceil(exact));
    case Round::kNearest:
      break;
  }
  return static_cast<int>(std::lround(exact));
}

}  // namespace

std::vector<SequenceFrame> SplitFrameSequence(std::string_view bytes) {
  std::vector<SequenceFrame> frames;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t start = at;
    // A tail shorter than the signature compares unequal too, so stray bytes after the last frame
    // refuse the whole sequence.
    if (bytes.substr(at, kPngSignature.size()) != kPngSignature) return {};
    at += kPngSignature.size();
    SequenceFrame frame;
    bool ended = false, framed = false;
    Size crop;
    while (!ended) {
      // 12 bytes are a chunk's length, type and checksum, the least it can take. The checksum is
      // stepped over here, not verified.
      if (bytes.size() - at < 12) return {};
      const uint32_t length = BigEndian32(bytes, at);
      // Compared by subtraction, which the check above keeps from wrapping; adding 12 to a length
      // near the 32-bit limit could wrap where size_t is that narrow.
      if (length > bytes.size() - at - 12) return {};
      std::string_view type = bytes.substr(at + 4, 4);
      std::string_view data = bytes.substr(at + 8, length);
      if (type == "IHDR" && length == 13) {
        // The frame chunk below takes its width and height from this, so IHDR has to come before
        // it.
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
    // A plain PNG ends here, since it has no frame chunk. A crop must also lie wholly inside its
    // frame, as drawing offsets it by whole frame widths and must not reach a neighbour.
    if (!framed || frame.area.empty() || whole.Intersect(frame.area) != frame.area) return {};
    // Equal frame sizes let the rest of the code find a frame by dividing x by one width.
    if (!frames.empty() && frames.front().frame_size != frame.frame_size) return {};
    // A view into `bytes`, not a copy: DecodeSequence works out the frame's offset from its
    // pointer.
    frame.png = bytes.substr(start, at - start);
    frames.push_back(frame);
  }
  return frames;
}

namespace {

// Calls span(y, x, count) for each span PackTransparentRuns writes of row y, in order.
template <typename SpanFn>
void ForEachSpan(const Bitmap& bitmap, SpanFn span) {
  // Gaps up to this long stay inside a span: a new span costs two words.
  constexpr size_t kShortestGap = 3;
  const size_t width = static_cast<size_t>(bitmap.width);
  for (size_t y = 0; y < static_cast<size_t>(bitmap.height); ++y) {
    const uint32_t* row = bitmap.pixels.data() + y * width;
    size_t x = 0;
    while (true) {
      while (x < width && row[x] == 0) ++x;
      if (x == width) break;
      // The row A 0 0 B 0 0 0 C gives two spans, (0, 4) and (7, 1): the gap of two is kept as
      // pixels, the gap of three ends the span.
      size_t end = x;
      while (end < width) {
        size_t gap_end = end;
        while (gap_end < width && row[gap_end] == 0) ++gap_end;
        if (gap_end == end) {
          ++end;
          continue;
        }
        // A gap that runs to the row's end is dropped however short, as no further span has to be
        // paid for.
        if (gap_end == width || gap_end - end >= kShortestGap) break;
        end = gap_end;
      }
      span(y, x, end - x);
      x = end;
    }
  }
}

}  // namespace

std::vector<uint32_t> PackTransparentRuns(const Bitmap& bitmap) {
  // A bitmap with pixels gives at least one word per row, even when wholly transparent.
  // DecodedFrame relies on this: empty words mean a frame that is not cached.
  if (bitmap.empty()) return {};
  // Counted first, so that the words are allocated once, at their size.
  size_t words = static_cast<size_t>(bitmap.height);
  // One count word per row is in `words` already; a span adds its skip, its count and its pixels.
  ForEachSpan(bitmap, [&](size_t, size_t, size_t count) { words += 2 + count; });
  std::vector<uint32_t> packed;
  packed.reserve(words);
  const size_t width = static_cast<size_t>(bitmap.width);
  size_t row = 0, count_at = 0, row_x = 0;  // the row packed, its count word, its end so far
  packed.push_back(0);
  ForEachSpan(bitmap, [&](size_t y, size_t x, size_t count) {
    // Rows passed without a span get a count of 0, the row reached gets the word that
    // ++packed[count_at] raises. With spans in rows 0 and 3, this writes the words of rows 1, 2
    // and 3.
    for (; row < y; ++row) {
      count_at = packed.size();
      packed.push_back(0);
      row_x = 0;
    }
    const uint32_t* from = bitmap.pixels.data() + y * width + x;
    ++packed[count_at];
    // The skip counts from the end of the previous span, not from the row's start: for the spans
    // (0, 4) and (7, 1) it is 0, then 3.
    packed.push_back(static_cast<uint32_t>(x - row_x));
    packed.push_back(static_cast<uint32_t>(count));
    packed.insert(packed.end(), from, from + count);
    row_x = x + count;
  });
  // The rows below the last span; row 0 has had its word from the start, hence row + 1.
  for (; row + 1 < static_cast<size_t>(bitmap.height); ++row) packed.push_back(0);
  return packed;
}

bool UnpackTransparentRuns(std::span<const uint32_t> packed, Size size, uint32_t* pixels,
                           size_t stride) {
  if (size.width <= 0 || size.height <= 0 || stride < static_cast<size_t>(size.width)) {
    return false;
  }
  const size_t width = static_cast<size_t>(size.width);
  size_t at = 0;
  for (size_t y = 0; y < static_cast<size_t>(size.height); ++y) {
    if (at >= packed.size()) return false;
    const uint32_t spans = packed[at++];
    uint32_t* row = pixels + y * stride;
    size_t x = 0;
    // Every span takes two words or more: the words left bound the loop.
    for (uint32_t s = 0; s < spans; ++s) {
      if (packed.size() - at < 2) return false;
      const size_t skip = packed[at], count = packed[at + 1];
      at += 2;
      // The order matters: skip is checked first so that width - x - skip cannot wrap. In a row of
      // 8 with x at 4, a skip of 3 leaves room for a count of 1, and a count of 2 is refused
      // before anything is written.
      if (skip > width - x || count > width - x - skip || count > packed.size() - at) {
        return false;
      }
      x += skip;
      std::copy_n(packed.begin() + static_cast<ptrdiff_t>(at), count, row + x);
      x += count;
      at += count;
    }
  }
  return at == packed.size();
}

Bitmap UnpackTransparentRuns(std::span<const uint32_t> packed, Size size) {
  if (size.width <= 0 || size.height <= 0) return {};
  const size_t width = static_cast<size_t>(size.width);
  // Filled with zeros first, because unpacking steps over the transparent pixels without writing
  // them.
  Bitmap bitmap{size.width, size.height,
                std::vector<uint32_t>(width * static_cast<size_t>(size.height), 0)};
  if (!UnpackTransparentRuns(packed, size, bitmap.pixels.data(), width)) return {};
  return bitmap;
}

std::shared_ptr<Image> Image::Decode(std::string_view bytes, std::string* error, Bytes keep) {
  std::string why;
  if (auto sequence = DecodeSequence(bytes, &why, keep)) return sequence;
  // An empty `why` means the bytes are no sequence and may be a plain picture; a message means a
  // sequence that must be refused.
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  PixmapPtr pixmap = DecodePixmap(bytes, error);
  if (!pixmap) return nullptr;
  // The constructor is private, which std::make_shared could not reach.
  std::shared_ptr<Image> image(new Image());
  const Size size = PixmapSize(*pixmap);
  image->width_ = size.width;
  image->height_ = size.height;
  image->whole_drawable_ = PixmapDrawable(*pixmap);
  image->whole_ = std::move(pixmap);
  return image;
}

std::shared_ptr<Image> Image::DecodeSequence(std::string_view bytes, std::string* error,
                                             Bytes keep) {
  std::vector<SequenceFrame> split = SplitFrameSequence(bytes);
  if (split.empty()) {
    // A damaged sequence must not pass for its first frame (a decoder stops after one PNG).
    constexpr size_t kFirstChunkType = 8 + 4 + 4 + 13 + 4 + 4;  // after the IHDR chunk
    // The offsets add up to 37, the type of the chunk right after IHDR. Where the frame chunk
    // stands elsewhere, no message is set and Decode goes on to try a plain picture.
    if (bytes.size() >= kFirstChunkType + kFrameChunk.size() &&
        bytes.substr(kFirstChunkType, kFrameChunk.size()) == kFrameChunk) {
      if (error) *error = "a damaged frame sequence";
    }
    return nullptr;
  }
  std::shared_ptr<Image> image(new Image());
  if (keep == Bytes::kCopy) {
    image->owned_bytes_ = std::string(bytes);
    // Taken from the member string, once it is in place, so the view stays valid for as long as
    // the image, which can be neither copied nor moved.
    image->bytes_ = image->owned_bytes_;
  } else {
    image->bytes_ = bytes;
  }
  image->frame_size_ = split.front().frame_size;
  image->width_ = image->frame_size_.width * static_cast<int>(split.size());
  image->height_ = image->frame_size_.height;
  for (const SequenceFrame& f : split) {
    // The split views the caller's bytes, which may go away after a kCopy decode; the same range
    // is cut again from bytes_.
    size_t offset = static_cast<size_t>(f.png.data() - bytes.data());
    image->frames_.push_back({image->bytes_.substr(offset, f.png.size()), f.area});
    image->frames_box_ = image->frames_box_.empty() ? f.area : Union(image->frames_box_, f.area);
  }
  // The first frame decodes now, so a damaged sequence is refused here, not when drawn.
  if (!image->DecodedFrame(0)) {
    if (error) *error = "the first frame does not decode";
    return nullptr;
  }
  return image;
}

std::shared_ptr<Image> Image::FromBitmap(const Bitmap& bitmap) {
  PixmapPtr pixmap = bitmap.empty() ? nullptr : PixmapFromBitmap(bitmap);
  if (!pixmap) return nullptr;
  std::shared_ptr<Image> image(new Image());
  image->width_ = bitmap.width;
  image->height_ = bitmap.height;
  image->whole_drawable_ = PixmapDrawable(*pixmap);
  image->whole_ = std::move(pixmap);
  return image;
}

PixmapPtr Image::DecodedFrame(int index) {
  Frame& frame = frames_[static_cast<size_t>(index)];
  // Stamped before the early return, so repaints of the shown frame count as use. The frame asked
  // for thus has the highest stamp and is not the one dropped below while others are cached.
  frame.last_used = ++use_clock_;
  if (index == shown_index_) return shown_;
  const Size size{frame.area.width(), frame.area.height()};
  if (frame.packed.empty()) {
    PixmapPtr pixmap = DecodePixmap(frame.png, nullptr);
    ++frame_decodes_;
    // The packed words are later unpacked at the crop's size, so a PNG of another size is refused
    // before it is cached.
    if (!pixmap || PixmapSize(*pixmap) != size || !PixmapDrawable(*pixmap)) return nullptr;
    frame.packed = PackTransparentRuns(PixmapPixels(*pixmap));
    ++decoded_frames_;
  }
  // Every frame expands into a pixmap of the frames' common box, so that the one of the frame
  // shown before is reused (FillPixmap).
  const Point at{frame.area.left - frames_box_.left, frame.area.top - frames_box_.top};
  // shown_ is about to be moved away. If filling fails, an index left standing would make the next
  // call return a null pixmap as that frame.
  shown_index_ = -1;
  shown_ = FillPixmap({frames_box_.width(), frames_box_.height()}, std::move(shown_),
                      [&](uint32_t* pixels, size_t stride) {
                        return UnpackTransparentRuns(
                            frame.packed, size,
                            pixels + static_cast<size_t>(at.y) * stride + static_cast<size_t>(at.x),
                            stride);
                      });
  if (!shown_) return nullptr;
  shown_index_ = index;
  // Over the limit: the frames drawn longest ago go (a scan, only when one is decoded).
  while (decoded_bytes() > frame_cache_limit_ && decoded_frames_ > 1) {
    Frame* oldest = nullptr;
    for (Frame& f : frames_) {
      if (!f.packed.empty() && (!oldest || f.last_used < oldest->last_used)) oldest = &f;
    }
    // Swapped out: assigning {} would clear the words but keep their memory.
    std::vector<uint32_t>().swap(oldest->packed);
    --decoded_frames_;
  }
  return shown_;
}

size_t Image::decoded_bytes() const {
  // What the frames hold, not what they use: a frame dropped must give its memory back.
  size_t bytes = shown_ ? PixmapBytes(*shown_) : 0;
  for (const Frame& f : frames_) bytes += f.packed.capacity() * sizeof(uint32_t);
  return bytes;
}

Rect Image::VisibleArea(const Rect& source) const {
  Rect part = source.Intersect({0, 0, width_, height_});
  if (!is_sequence() || part.empty()) return part;
  Rect area = SequenceVisibleArea(part);
  for (const ScaleCopy& copy : copies_) {
    if (!copy.image) continue;
    // Drawn from a copy (once it is loaded), whose frames may reach a pixel past this image's
    // crops where faint edges rounded to nothing at 1x.
    const Image& c = *copy.image;
    const Rect theirs = c.VisibleArea(InCopy(part, c));
    if (theirs.empty()) continue;
    // Rounded outward so that no visible pixel is cut off: 31 to 62 in a copy 150 wide becomes 20
    // to 42 in an image 100 wide, where rounding to the nearest would give 21 to 41.
    const Rect back{Rescaled(theirs.left, c.width_, width_, Round::kDown),
                    Rescaled(theirs.top, c.height_, height_, Round::kDown),
                    Rescaled(theirs.right, c.width_, width_, Round::kUp),
                    Rescaled(theirs.bottom, c.height_, height_, Round::kUp)};
    area = area.empty() ? back : Union(area, back);
  }
  return area;
}

Rect Image::InCopy(const Rect& r, const Image& copy) const {
  // Frame boundaries land exactly on the copy's: its frames are equally wide.
  return {Rescaled(r.left, width_, copy.width_, Round::kNearest),
          Rescaled(r.top, height_, copy.height_, Round::kNearest),
          Rescaled(r.right, width_, copy.width_, Round::kNearest),
          Rescaled(r.bottom, height_, copy.height_, Round::kNearest)};
}

Rect Image::SequenceVisibleArea(const Rect& part) const {
  // The cropped areas of every frame `part` touches, as one rectangle.
  Rect area;
  const int fw = frame_size_.width;
  // `part` lies inside the image, which keeps the index in range. Its right side is exclusive:
  // with frames 50 wide, 50 to 100 touches frame 1 alone.
  for (int i = part.left / fw; i * fw < part.right; ++i) {
    Rect frame = frames_[static_cast<size_t>(i)].area.Offset(i * fw, 0).Intersect(part);
    if (frame.empty()) continue;
    area = area.empty() ? frame : Union(area, frame);
  }
  return area;
}

Image* Image::LoadedCopy(Copy which) {
  ScaleCopy& copy = copies_[Index(which)];
  if (!copy.load) return copy.image.get();
  // The loader is taken out before it runs, so a copy that fails is tried once and not at every
  // draw; later calls find no loader and return the null image.
  std::shared_ptr<Image> image = std::exchange(copy.load, nullptr)();
  if (!image) return nullptr;
  bool fits;
  if (which == Copy::kDouble) {
    fits = image->width_ == 2 * width_ && image->height_ == 2 * height_;
  } else {
    // Each frame's side rounded to whole pixels: between 1.25 and 1.75 times this image's.
    auto within = [](int side, int own) { return 4 * side >= 5 * own && 4 * side <= 7 * own; };
    fits = within(image->width_, width_) && within(image->height_, height_);
  }
  // A sequence's copy has its frames: a frame maps onto the same frame of the copy.
  if (fits && image->frames_.size() != frames_.size()) fits = false;
  if (!fits) {
    std::fprintf(stderr, "toolkit: the %s copy of a %dx%d image is %dx%d, not used\n",
                 which == Copy::kDouble ? "double" : "1.5x", width_, height_, image->width_,
                 image->height_);
    return nullptr;
  }
  image->frame_cache_limit_ = kDoubleFrameCacheBytes;
  copy.image = std::move(image);
  return copy.image.get();
}

std::pair<Image*, PixelFactor> Image::SourceFor(double scale) {
  // From here on the nearest copy is tried, then the other one, then this image. The factor is
  // measured from the real sizes, since a 1.5x copy of 33 pixels may be 50 wide.
  if (scale < kOneAndHalfScaleFrom) return {this, {}};
  const bool doubled = scale >= kDoubleScaleFrom;
  Image* from = LoadedCopy(doubled ? Copy::kDouble : Copy::kOneAndHalf);
  if (!from) from = LoadedCopy(doubled ? Copy::kOneAndHalf : Copy::kDouble);
  if (!from) return {this, {}};
  return {
      from,
      {static_cast<double>(from->width_) / width_, static_cast<double>(from->height_) / height_}};
}

Image::Pixels Image::PixelsOf(const Rect& source, double scale) {
  auto [from, factor] = SourceFor(scale);
  if (from != this) {
    // The default scale of 1 makes the copy draw from itself; its factor is then replaced by the
    // one relative to this image.
    Pixels pixels = from->PixelsOf(InCopy(source, *from));
    pixels.factor = factor;
    return pixels;
  }
  Rect part = source.Intersect({0, 0, width_, height_});
  if (part.empty()) return {};
  if (whole_ && whole_drawable_) return {whole_, {0, 0}};
  if (is_sequence()) {
    const int fw = frame_size_.width;
    const int index = part.left / fw;
    // The right side is exclusive, hence - 1: a part that ends on a frame's edge still lies in one
    // frame.
    if ((part.right - 1) / fw == index) {
      const Rect area = frames_[static_cast<size_t>(index)].area.Offset(index * fw, 0);
      if (area.Intersect(part).empty()) return {};
      // The pixmap covers frames_box_, not this frame's crop, so the origin is the box's corner:
      // frame 2 of frames 50 wide, with the box at 10, starts at 110.
      return {DecodedFrame(index), {index * fw + frames_box_.left, frames_box_.top}};
    }
  }
  // Left for Part: a source across several frames, or a plain picture too large to draw whole.
  return {Part(part), {part.left, part.top}};
}

PixmapPtr Image::Part(const Rect& source) {
  Rect part = source.Intersect({0, 0, width_, height_});
  if (part.empty()) return nullptr;
  if (whole_ && !whole_drawable_) {
    for (auto it = part_cache_.begin(); it != part_cache_.end(); ++it) {
      if (it->first == part) {
        // Splicing relinks the list node without copying it, so `it` stays valid for the return.
        part_cache_.splice(part_cache_.begin(), part_cache_, it);
        return it->second;
      }
    }
    PixmapPtr pixmap = PixmapPart(*whole_, part);
    if (!pixmap) return nullptr;
    part_cache_.emplace_front(part, pixmap);
    if (part_cache_.size() > kCachedParts) part_cache_.pop_back();
    return pixmap;
  }
  if (whole_) {
    // The whole picture (a background stretched as a whole): itself, not a copy of it.
    if (part == Rect{0, 0, width_, height_}) return whole_;
    return PixmapPart(*whole_, part);
  }
  std::vector<std::pair<PixmapPtr, Point>> pieces;
  const int fw = frame_size_.width;
  for (int i = part.left / fw; i * fw < part.right; ++i) {
    const Rect area = frames_[static_cast<size_t>(i)].area.Offset(i * fw, 0);
    if (area.Intersect(part).empty()) continue;
    // A frame that does not decode is left out, and the others are still composed.
    if (PixmapPtr frame = DecodedFrame(i)) {
      // The position may be negative, when `part` begins to the right of the box's left edge or
      // below its top.
      pieces.emplace_back(std::move(frame),
                          Point{i * fw + frames_box_.left - part.left, frames_box_.top - part.top});
    }
  }
  return ComposePixmap({part.width(), part.height()}, pieces);
}

PixmapPtr Image::Scaled(const Rect& source, Size size, const Rect& margin, double scale) {
  for (auto it = scaled_cache_.begin(); it != scaled_cache_.end(); ++it) {
    if (it->source == source && it->size == size && it->margin == margin && it->scale == scale) {
      scaled_cache_.splice(scaled_cache_.begin(), scaled_cache_, it);
      return it->pixmap;
    }
  }
  if (source.empty() || size.width <= 0 || size.height <= 0) return nullptr;
  auto [from, factor] = SourceFor(scale);
  // The source moves into the copy's pixels, while size and margin are passed on unchanged, with
  // the factor beside them.
  PixmapPtr part = from->Part(from == this ? source : InCopy(source, *from));
  if (!part) return nullptr;
  PixmapPtr out = ScalePixmap(*part, size, margin, scale, factor);
  // A failure is not cached, so the next draw tries again.
  if (!out) return nullptr;
  scaled_cache_.push_front({source, size, margin, scale, out});
  if (scaled_cache_.size() > kCachedScaled) scaled_cache_.pop_back();
  return out;
}

void Image::ReleaseDecoded() {
  for (Frame& f : frames_) std::vector<uint32_t>().swap(f.packed);
  decoded_frames_ = 0;
  // Reset together with shown_, or DecodedFrame would take the dropped pixmap for the frame shown.
  // The compressed bytes, a plain image's pixmap and the loaded copies themselves stay.
  shown_index_ = -1;
  shown_.reset();
  part_cache_.clear();
  scaled_cache_.clear();
  for (ScaleCopy& copy : copies_) {
    if (copy.image) copy.image->ReleaseDecoded();
  }
}

}  // namespace kivelo::toolkit
