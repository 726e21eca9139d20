#include "toolkit/win/pixmap_wic.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/utf.h"

namespace kivelo::toolkit {
namespace {

using Microsoft::WRL::ComPtr;

// A new transparent bitmap; empty when the size is not one (or too large to hold).
Bitmap NewBitmap(int width, int height) {
  Bitmap out;
  if (width <= 0 || height <= 0) return out;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Keeps the byte size within an eighth of what size_t can hold, so later products of the pixel
  // count and sizeof(uint32_t) cannot wrap.
  if (count > std::numeric_limits<size_t>::max() / 8 / sizeof(uint32_t)) return out;
  out.width = width;
  out.height = height;
  out.pixels.assign(count, 0u);
  return out;
}

// One channel of a premultiplied pixel.
inline double Channel(uint32_t p, int shift) { return static_cast<double>((p >> shift) & 0xff); }

// The source's pixel near (x, y) in source coordinates of pixel centres, filtered linearly;
// coordinates outside the source take its edge (a stretched cell never bleeds in its
// neighbour).
uint32_t Sample(const Bitmap& src, const Rect& cell, double x, double y) {
  // The cell must not be empty: clamp needs its lower bound no greater than its upper one.
  // StretchCell returns early for such cells.
  x = std::clamp(x, static_cast<double>(cell.left), static_cast<double>(cell.right - 1));
  y = std::clamp(y, static_cast<double>(cell.top), static_cast<double>(cell.bottom - 1));
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  // In the last column or row the neighbour is the pixel itself, so nothing is read past the cell.
  const int x1 = std::min(x0 + 1, cell.right - 1);
  const int y1 = std::min(y0 + 1, cell.bottom - 1);
  const double fx = x - x0;
  const double fy = y - y0;
  const uint32_t p00 = src.at(x0, y0), p10 = src.at(x1, y0);
  const uint32_t p01 = src.at(x0, y1), p11 = src.at(x1, y1);
  uint32_t out = 0;
  // The four channels are weighted alike. As the pixels are premultiplied, transparent neighbours
  // add no colour of their own, and no colour channel ends up above alpha.
  for (int shift = 0; shift < 32; shift += 8) {
    const double top = Channel(p00, shift) * (1 - fx) + Channel(p10, shift) * fx;
    const double bottom = Channel(p01, shift) * (1 - fx) + Channel(p11, shift) * fx;
    const double value = top * (1 - fy) + bottom * fy;
    out |= static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 255.0))) << shift;
  }
  return out;
}

// Stretches the cell `src` of `from` into the cell `dst` of `to`. A cell of its own size is
// copied exactly; shrunk by more than half, each target pixel averages the source pixels it
// covers, so thin lines of a frame do not vanish.
void StretchCell(const Bitmap& from, const Rect& src, Bitmap& to, const Rect& dst) {
  // Empty cells are normal here: a zero margin gives one. Leaving now also avoids dividing by a
  // zero width or height.
  if (src.empty() || dst.empty()) return;
  const double sx = static_cast<double>(src.width()) / dst.width();
  const double sy = static_cast<double>(src.height()) / dst.height();
  for (int y = dst.top; y < dst.bottom; ++y) {
    for (int x = dst.left; x < dst.right; ++x) {
      // Maps the centre of the target pixel to source coordinates. Stretching 4 pixels to 8 gives
      // sx = 0.5: x = 0 lands on -0.25 and is clamped to the edge, x = 1 lands on 0.25 and mixes
      // pixels 0 and 1 at 3 to 1. At equal size the result is a whole number, so the pixel is
      // copied exactly.
      const double cx = src.left + (x - dst.left + 0.5) * sx - 0.5;
      const double cy = src.top + (y - dst.top + 0.5) * sy - 0.5;
      uint32_t value;
      // One axis shrunk by more than half is enough to switch both axes to averaging.
      if (sx <= 2 && sy <= 2) {
        value = Sample(from, src, cx, cy);
      } else {
        // Truncated box edges meet without gap or overlap. For 10 source pixels into 4, sx is 2.5
        // and the boxes are 0-2, 2-5, 5-7 and 7-10, right ends excluded.
        const int x0 = src.left + static_cast<int>((x - dst.left) * sx);
        const int y0 = src.top + static_cast<int>((y - dst.top) * sy);
        // On an axis that is stretched while the other shrinks, both ends can truncate to the same
        // pixel; the max keeps the box one pixel wide, so n below is never zero.
        const int x1 = std::max(x0 + 1, src.left + static_cast<int>((x - dst.left + 1) * sx));
        const int y1 = std::max(y0 + 1, src.top + static_cast<int>((y - dst.top + 1) * sy));
        double sum[4] = {0, 0, 0, 0};
        for (int yy = y0; yy < std::min(y1, src.bottom); ++yy)
          for (int xx = x0; xx < std::min(x1, src.right); ++xx)
            for (int c = 0; c < 4; ++c) sum[c] += Channel(from.at(xx, yy), c * 8);
        const double n =
            static_cast<double>((std::min(y1, src.bottom) - y0) * (std::min(x1, src.right) - x0));
        value = 0;
        for (int c = 0; c < 4; ++c)
          value |= static_cast<uint32_t>(std::lround(sum[c] / n)) << (c * 8);
      }
      to.pixels[static_cast<size_t>(y) * static_cast<size_t>(to.width) + static_cast<size_t>(x)] =
          value;
    }
  }
}

}  // namespace

// The initialiser runs once per thread, on the first call. A failure is kept as well: that thread
// then gets null on each later call, with no second attempt.
IWICImagingFactory* WicFactory() {
  // Never released: when a thread ends, its apartment may be torn down before its
  // thread_local objects are (Wine does so, and unloads WIC with the last apartment), and a
  // Release then read freed memory (a window start under Wine crashed there). One factory per
  // thread that decoded an image is left to the apartment's end.
  thread_local IWICImagingFactory* factory = [] {
    // WIC is a COM library: the thread needs COM first (already started in another mode is fine).
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IWICImagingFactory> made;
    // The result is not checked because a failure leaves the pointer null, which is what callers
    // test for.
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                     IID_PPV_ARGS(made.GetAddressOf()));
    // Detach gives up the reference without releasing it; otherwise the ComPtr would release the
    // factory on leaving the lambda.
    return made.Detach();
  }();
  return factory;
}

std::string DescribeHresult(long hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for
  // placeholders in a message.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = code;
  if (length > 0 && text != nullptr) {
    std::u16string message(reinterpret_cast<const char16_t*>(text), length);
    // System messages usually end in a line break, which would split the text before the closing
    // bracket.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
      message.pop_back();
    out += " (" + platform::ToUtf8(message) + ")";
  }
  if (text != nullptr) LocalFree(text);
  return out;
}

// Only the first frame is decoded, so an animated image yields its first picture. `error` may be
// null and is left untouched on success.
PixmapPtr DecodePixmap(std::string_view bytes, std::string* error) {
  auto fail = [error](const char* step, HRESULT hr) -> PixmapPtr {
    if (error) *error = std::string(step) + ": " + DescribeHresult(hr);
    return nullptr;
  };
  IWICImagingFactory* wic = WicFactory();
  if (wic == nullptr) return fail("no imaging component", E_NOINTERFACE);
  // The stream takes its length as a DWORD; a larger size would be cut off by the cast.
  if (bytes.size() > std::numeric_limits<DWORD>::max()) return fail("image", E_OUTOFMEMORY);
  ComPtr<IWICStream> stream;
  HRESULT hr = wic->CreateStream(stream.GetAddressOf());
  // The stream reads the caller's memory in place. All WIC objects are local, so `bytes` only has
  // to stay valid until this function returns.
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                      static_cast<DWORD>(bytes.size()));
  if (FAILED(hr)) return fail("image stream", hr);
  ComPtr<IWICBitmapDecoder> decoder;
  hr = wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                    decoder.GetAddressOf());
  if (FAILED(hr)) return fail("not an image", hr);
  ComPtr<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.GetAddressOf());
  if (FAILED(hr)) return fail("no picture in the image", hr);
  ComPtr<IWICBitmapSource> converted;
  hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), converted.GetAddressOf());
  if (FAILED(hr)) return fail("pixel format", hr);
  UINT width = 0, height = 0;
  converted->GetSize(&width, &height);
  // Keeps the row size, width * 4, within int range and lets both sides convert to int for
  // NewBitmap.
  if (width > static_cast<UINT>(std::numeric_limits<int>::max() / 4) ||
      height > static_cast<UINT>(std::numeric_limits<int>::max()))
    return fail("image size", E_OUTOFMEMORY);
  Bitmap pixels = NewBitmap(static_cast<int>(width), static_cast<int>(height));
  if (pixels.empty()) return fail("image size", E_OUTOFMEMORY);
  // Decoding may be put off until the pixels are pulled, so damaged image data can first show up
  // as a failure here.
  hr = converted->CopyPixels(nullptr, width * 4,
                             static_cast<UINT>(pixels.pixels.size() * sizeof(uint32_t)),
                             reinterpret_cast<BYTE*>(pixels.pixels.data()));
  if (FAILED(hr)) return fail("image data", hr);
  return std::make_shared<Pixmap>(std::move(pixels));
}

PixmapPtr PixmapFromBitmap(const Bitmap& bitmap) {
  if (bitmap.empty()) return nullptr;
  return std::make_shared<Pixmap>(bitmap);
}

PixmapPtr FillPixmap(Size size, PixmapPtr /*reuse*/, const PixelFill& fill) {
  // Always new pixels: the canvas keeps Direct2D copies of the pixmaps it drew, by pixmap.
  Bitmap pixels = NewBitmap(size.width, size.height);
  if (pixels.empty() || !fill(pixels.pixels.data(), static_cast<size_t>(size.width))) {
    return nullptr;
  }
  return std::make_shared<Pixmap>(std::move(pixels));
}

Size PixmapSize(const Pixmap& pixmap) { return {pixmap.pixels().width, pixmap.pixels().height}; }

size_t PixmapBytes(const Pixmap& pixmap) {
  return pixmap.pixels().pixels.size() * sizeof(uint32_t);
}

// Both sides count, and the limit itself is allowed: 8192 x 10 passes, 8193 x 10 does not.
bool PixmapDrawable(const Pixmap& pixmap) {
  return pixmap.pixels().width <= kMaxDrawableSide && pixmap.pixels().height <= kMaxDrawableSide;
}

// The result has the full size of `part`, even where that reaches outside the pixmap; the outside
// stays transparent. Part {-2, 0, 4, 10} of a 10 x 10 pixmap gives a 6 x 10 result whose columns 0
// and 1 are clear and whose column 2 holds source column 0.
PixmapPtr PixmapPart(const Pixmap& pixmap, const Rect& part) {
  const Bitmap& from = pixmap.pixels();
  const Rect inside = part.Intersect({0, 0, from.width, from.height});
  if (part.empty()) return nullptr;
  Bitmap out = NewBitmap(part.width(), part.height());
  if (out.empty()) return nullptr;
  for (int y = inside.top; y < inside.bottom; ++y) {
    std::memcpy(&out.pixels[static_cast<size_t>(y - part.top) * static_cast<size_t>(out.width) +
                            static_cast<size_t>(inside.left - part.left)],
                &from.pixels[static_cast<size_t>(y) * static_cast<size_t>(from.width) +
                             static_cast<size_t>(inside.left)],
                static_cast<size_t>(inside.width()) * sizeof(uint32_t));
  }
  return std::make_shared<Pixmap>(std::move(out));
}

// Pieces are copied in list order without blending, so a later piece replaces what it overlaps,
// even with its transparent pixels.
PixmapPtr ComposePixmap(Size size, const std::vector<std::pair<PixmapPtr, Point>>& pieces) {
  Bitmap out = NewBitmap(size.width, size.height);
  if (out.empty()) return nullptr;
  for (const auto& [piece, at] : pieces) {
    if (!piece) continue;
    const Bitmap& from = piece->pixels();
    // `place` is in target coordinates; subtracting `at` gives the source position. A piece at x =
    // -3 starts with its column 3 at target column 0.
    const Rect place = Rect::FromXywh(at.x, at.y, from.width, from.height)
                           .Intersect({0, 0, size.width, size.height});
    for (int y = place.top; y < place.bottom; ++y) {
      std::memcpy(&out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width) +
                              static_cast<size_t>(place.left)],
                  &from.pixels[static_cast<size_t>(y - at.y) * static_cast<size_t>(from.width) +
                               static_cast<size_t>(place.left - at.x)],
                  static_cast<size_t>(place.width()) * sizeof(uint32_t));
    }
  }
  return std::make_shared<Pixmap>(std::move(out));
}

PixmapPtr ScalePixmap(const Pixmap& source, Size size, const Rect& margin, double scale,
                      PixelFactor source_factor) {
  const Bitmap& from = source.pixels();
  if (from.empty() || size.width <= 0 || size.height <= 0 || !(scale > 0)) return nullptr;
  const int width = static_cast<int>(std::ceil(size.width * scale));
  const int height = static_cast<int>(std::ceil(size.height * scale));
  Bitmap out = NewBitmap(width, height);
  if (out.empty()) return nullptr;
  if (!(source_factor.x >= 1 && source_factor.y >= 1)) return nullptr;
  // Margins in units of `size`; the source has `source_factor` pixels per unit.
  const int sw = static_cast<int>(from.width / source_factor.x);
  const int sh = static_cast<int>(from.height / source_factor.y);
  // Margins larger than either side shrink to fit, so a small destination still shows the
  // frame's corners rather than nothing (as in layout pixels, then at the device scale).
  const int l = std::min({margin.left, sw / 2, size.width / 2});
  const int r = std::min({margin.right, sw - l, size.width - l});
  const int t = std::min({margin.top, sh / 2, size.height / 2});
  const int b = std::min({margin.bottom, sh - t, size.height - t});
  auto at_scale = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  auto across = [&](int v) { return static_cast<int>(std::lround(v * source_factor.x)); };
  auto down = [&](int v) { return static_cast<int>(std::lround(v * source_factor.y)); };
  const int sx[4] = {0, across(l), from.width - across(r), from.width};
  const int sy[4] = {0, down(t), from.height - down(b), from.height};
  const int dx[4] = {0, at_scale(l), width - at_scale(r), width};
  const int dy[4] = {0, at_scale(t), height - at_scale(b), height};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      StretchCell(from, {sx[col], sy[row], sx[col + 1], sy[row + 1]}, out,
                  {dx[col], dy[row], dx[col + 1], dy[row + 1]});
    }
  }
  return std::make_shared<Pixmap>(std::move(out));
}

// Returned by value, so the result can outlive the pixmap.
Bitmap PixmapPixels(const Pixmap& pixmap) { return pixmap.pixels(); }

}  // namespace kivelo::toolkit
