// Decoded pixels in the drawing backend's own form (an image surface of its graphics library),
// opaque to the rest of the toolkit. Image keeps them and decides what to decode, keep and
// drop; these functions, implemented by the backend, make them. Bound to the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/geometry.h"

namespace kivelo::toolkit {

class Pixmap;
using PixmapPtr = std::shared_ptr<Pixmap>;

// Decodes an image file (PNG for the skins; any format the backend reads for
// downloaded icons). Null with the decoder's message in `error` when it is no image.
PixmapPtr DecodePixmap(std::string_view bytes, std::string* error);
PixmapPtr PixmapFromBitmap(const Bitmap& bitmap);
// A pixmap of `size` whose premultiplied ARGB pixels `fill` writes in place (rows `stride`
// pixels apart, all transparent when it is called). Made in the pixels of `reuse` when it has
// that size, nothing but this call holds it and the backend's pixmaps may change (its canvases
// keep no copies of them): an animation then expands frame after frame into the same memory,
// where memory taken from the system for each frame and given back costs more in page faults
// than the expanding. Null when no pixmap can be made or `fill` returns false.
using PixelFill = std::function<bool(uint32_t* pixels, size_t stride)>;
PixmapPtr FillPixmap(Size size, PixmapPtr reuse, const PixelFill& fill);
Size PixmapSize(const Pixmap& pixmap);
// Memory its pixels take.
size_t PixmapBytes(const Pixmap& pixmap);
// Whether it can be drawn as it is; an image larger than the backend's drawable limit can
// not, only parts of it (PixmapPart).
bool PixmapDrawable(const Pixmap& pixmap);
// A drawable copy of `part` (within the pixmap).
PixmapPtr PixmapPart(const Pixmap& pixmap, const Rect& part);
// A transparent pixmap of `size` with each piece copied at its place.
PixmapPtr ComposePixmap(Size size, const std::vector<std::pair<PixmapPtr, Point>>& pieces);
// Pixels of a copy of an image per pixel of the image, across and down: {2, 2} for its double
// copy; about 1.5 for its 1.5x copy, whose frames are rounded to whole pixels.
struct PixelFactor {
  double x = 1;
  double y = 1;
  bool operator==(const PixelFactor&) const = default;
};
// `source` stretched to `size` with the nine-grid `margin` kept unstretched, made at the
// device `scale` (the pixmap's pixels are size * scale; it draws at `size`). `source_factor`:
// the source's pixels per unit of `size` and `margin` at no stretch (an image's copy, whose
// margins are that many times as many pixels, rounded).
PixmapPtr ScalePixmap(const Pixmap& source, Size size, const Rect& margin, double scale,
                      PixelFactor source_factor = {});
// Its pixels (tests, pictures).
Bitmap PixmapPixels(const Pixmap& pixmap);

}  // namespace kivelo::toolkit
