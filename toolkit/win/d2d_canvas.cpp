#include "toolkit/win/d2d_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "toolkit/win/pixmap_wic.h"
#include "toolkit/win/text_dwrite.h"

namespace kivelo::toolkit {
namespace {

using Microsoft::WRL::ComPtr;

D2D1_RECT_F ToRectF(const Rect& r) {
  return D2D1::RectF(static_cast<float>(r.left), static_cast<float>(r.top),
                     static_cast<float>(r.right), static_cast<float>(r.bottom));
}

// A target over the DIB's `size` pixels at `scale` times the 96 DPI of one window pixel.
bool MakeTarget(HDC dc, Size size, double scale, ComPtr<ID2D1DCRenderTarget>* target) {
  ID2D1Factory* factory = D2dFactory();
  if (factory == nullptr) return false;
  const float dpi = static_cast<float>(96.0 * scale);
  const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), dpi, dpi);
  ComPtr<ID2D1DCRenderTarget> made;
  HRESULT hr = factory->CreateDCRenderTarget(&props, made.GetAddressOf());
  const RECT whole{0, 0, size.width, size.height};
  if (SUCCEEDED(hr)) hr = made->BindDC(dc, &whole);
  if (FAILED(hr)) {
    std::fprintf(stderr, "canvas: no Direct2D target: %s\n", DescribeHresult(hr).c_str());
    return false;
  }
  // Edges on the pixel grid, as the toolkit's geometry is; text in grey levels, the only
  // antialiasing a target with transparency takes.
  made->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
  made->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  *target = std::move(made);
  return true;
}

}  // namespace

// One factory per thread, made at the first call and kept by the thread_local, so callers get a
// pointer they do not own. A failed creation leaves it null, which MakeTarget checks.
ID2D1Factory* D2dFactory() {
  thread_local ComPtr<ID2D1Factory> factory = [] {
    ComPtr<ID2D1Factory> made;
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                      reinterpret_cast<void**>(made.GetAddressOf()));
    return made;
  }();
  return factory.Get();
}

std::unique_ptr<D2dCanvas> D2dCanvas::Create(Size logical_size, double scale) {
  if (!(scale > 0) || scale > 16 || logical_size.width <= 0 || logical_size.height <= 0) {
    return nullptr;
  }
  const Size size{static_cast<int>(std::ceil(logical_size.width * scale)),
                  static_cast<int>(std::ceil(logical_size.height * scale))};
  if (size.width > std::numeric_limits<int>::max() / 4 / size.height) return nullptr;
  std::unique_ptr<D2dCanvas> canvas(new D2dCanvas());
  canvas->size_ = logical_size;
  canvas->pixel_size_ = size;
  canvas->scale_ = scale;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = -size.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  canvas->dc_ = CreateCompatibleDC(nullptr);
  if (canvas->dc_ == nullptr) return nullptr;
  void* bits = nullptr;
  canvas->dib_ = CreateDIBSection(canvas->dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (canvas->dib_ == nullptr || bits == nullptr) return nullptr;
  canvas->bits_ = static_cast<uint32_t*>(bits);
  // A new DIB section is zero-filled: transparent.
  canvas->old_bitmap_ = SelectObject(canvas->dc_, canvas->dib_);
  if (!MakeTarget(canvas->dc_, size, scale, &canvas->target_)) return nullptr;
  return canvas;
}

D2dCanvas::~D2dCanvas() {
  if (drawing_) {
    // Unbalanced pushes are the caller's fault; end Direct2D's drawing state cleanly anyway.
    while (!stack_.empty()) {
      if (stack_.back().clip) target_->PopAxisAlignedClip();
      stack_.pop_back();
    }
    target_->EndDraw();
  }
  // Order matters: Direct2D's resources go before their target, and the target before the DC it is
  // bound to. The DIB must be deselected before DeleteObject can delete it.
  bitmaps_.clear();
  brush_.Reset();
  target_.Reset();
  if (dc_ != nullptr && old_bitmap_ != nullptr) SelectObject(dc_, old_bitmap_);
  if (dib_ != nullptr) DeleteObject(dib_);
  if (dc_ != nullptr) DeleteDC(dc_);
}

// Replays the clips still on the stack, outermost first, so a batch opened after a Flush is
// clipped as the last one was. Translation entries have nothing to replay.
ID2D1RenderTarget* D2dCanvas::Target() {
  if (!drawing_) {
    target_->BeginDraw();
    for (const Entry& entry : stack_) {
      if (entry.clip)
        target_->PushAxisAlignedClip(ToRectF(entry.device_clip), D2D1_ANTIALIAS_MODE_ALIASED);
    }
    drawing_ = true;
  }
  return target_.Get();
}

bool D2dCanvas::Flush() {
  if (!drawing_) return true;
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->clip) target_->PopAxisAlignedClip();
  }
  drawing_ = false;
  const HRESULT hr = target_->EndDraw();
  if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
    // Resources of the lost device go with it.
    bitmaps_.clear();
    brush_.Reset();
    target_.Reset();
    if (!MakeTarget(dc_, pixel_size_, scale_, &target_))
      std::abort();  // no way to draw at all any more
    return false;
  }
  GdiFlush();
  return SUCCEEDED(hr);
}

// One brush is recoloured for each request, so a returned brush holds its colour only until the
// next call.
ID2D1SolidColorBrush* D2dCanvas::Brush(Color color) {
  const D2D1_COLOR_F value =
      D2D1::ColorF(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
  ID2D1RenderTarget* target = Target();
  if (brush_ == nullptr) {
    target->CreateSolidColorBrush(value, brush_.GetAddressOf());
  } else {
    brush_->SetColor(value);
  }
  return brush_.Get();
}

// The innermost clip is enough, as PushClip has already cut it to those around it: 50..150 pushed
// inside 0..100 is stored as 50..100.
Rect D2dCanvas::DeviceClip() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->clip) return it->device_clip;
  }
  return {0, 0, size_.width, size_.height};
}

void D2dCanvas::PushClip(const Rect& rect) {
  const Point origin = Origin();
  Entry entry;
  entry.clip = true;
  entry.device_clip = rect.Offset(origin.x, origin.y).Intersect(DeviceClip());
  // Origin() reads just the top entry, so a clip has to carry the current origin along.
  entry.translation = origin;
  // With no batch open, the entry alone is enough: Target() pushes it later.
  if (drawing_)
    target_->PushAxisAlignedClip(ToRectF(entry.device_clip), D2D1_ANTIALIAS_MODE_ALIASED);
  stack_.push_back(entry);
}

void D2dCanvas::PopClip() {
  // A pop that does not match the top entry is ignored, which keeps stack_ and Direct2D's clips in
  // step.
  if (stack_.empty() || !stack_.back().clip) return;
  if (drawing_) target_->PopAxisAlignedClip();
  stack_.pop_back();
}

void D2dCanvas::PushTranslate(Point offset) {
  const Point origin = Origin();
  Entry entry;
  // Stored as a running sum: an offset of (5, 5) at origin (10, 20) gives (15, 25), and popping
  // the entry restores (10, 20).
  entry.translation = {origin.x + offset.x, origin.y + offset.y};
  stack_.push_back(entry);
}

void D2dCanvas::PopTransform() {
  if (stack_.empty() || stack_.back().clip) return;
  stack_.pop_back();
}

Rect D2dCanvas::ClipBounds() const {
  const Rect clip = DeviceClip();
  if (clip.empty()) return {};
  const Point origin = Origin();
  // Back to the caller's coordinates: a device clip of 50..100 under an origin of 40 reads as
  // 10..60.
  return clip.Offset(-origin.x, -origin.y);
}

void D2dCanvas::Clear(const Rect& rect) {
  const Point origin = Origin();
  const Rect device = rect.Offset(origin.x, origin.y).Intersect(DeviceClip());
  if (device.empty()) return;
  ID2D1RenderTarget* target = Target();
  // Clear replaces the pixels inside the clip, where a fill would blend.
  target->PushAxisAlignedClip(ToRectF(device), D2D1_ANTIALIAS_MODE_ALIASED);
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  target->PopAxisAlignedClip();
}

void D2dCanvas::FillDevice(const Rect& device_rect, Color color) {
  if (device_rect.empty() || color.a == 0) return;
  Target()->FillRectangle(ToRectF(device_rect), Brush(color));
}

void D2dCanvas::FillRect(const Rect& rect, Color color) {
  const Point origin = Origin();
  FillDevice(rect.Offset(origin.x, origin.y).Intersect(DeviceClip()), color);
}

void D2dCanvas::DrawPixmap(const PixmapPtr& pixmap, const PixmapPlace& place, const Rect& clip,
                           double opacity) {
  if (!PixmapDrawable(*pixmap)) return;
  ScopedClip clipped(*this, clip);
  if (ClipBounds().empty()) return;
  ID2D1Bitmap* bitmap = BitmapOf(pixmap);
  if (bitmap == nullptr) return;
  const Point origin = Origin();
  const float left = static_cast<float>(place.left + origin.x);
  const float top = static_cast<float>(place.top + origin.y);
  // Pixel for pixel where the pixmap has the device's resolution (at a whole scale its pixels
  // fall on the device's), interpolated where what is left of the scale is drawn.
  const bool exact =
      place.density_x == scale_ && place.density_y == scale_ && scale_ == std::floor(scale_);
  Target()->DrawBitmap(bitmap,
                       D2D1::RectF(left, top, left + static_cast<float>(place.width),
                                   top + static_cast<float>(place.height)),
                       static_cast<float>(std::min(opacity, 1.0)),
                       exact ? D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                             : D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                       nullptr);
}

ID2D1Bitmap* D2dCanvas::BitmapOf(const PixmapPtr& pixmap) {
  // Copies of pixmaps gone are dropped first, so a matching entry is this very pixmap.
  std::erase_if(bitmaps_, [](const CachedBitmap& entry) { return entry.pixmap.expired(); });
  for (auto it = bitmaps_.begin(); it != bitmaps_.end(); ++it) {
    if (it->pixmap.lock() == pixmap) {
      // Moves the hit to the front and keeps the others in order: a hit on C in A B C D gives C A
      // B D. The back is thus the copy unused for longest, the one dropped when the cache is full.
      std::rotate(bitmaps_.begin(), it, it + 1);
      return bitmaps_.front().bitmap.Get();
    }
  }
  const Bitmap& pixels = pixmap->pixels();
  const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
  ComPtr<ID2D1Bitmap> bitmap;
  const HRESULT hr = Target()->CreateBitmap(
      D2D1::SizeU(static_cast<UINT32>(pixels.width), static_cast<UINT32>(pixels.height)),
      pixels.pixels.data(), static_cast<UINT32>(pixels.width) * 4, &props, bitmap.GetAddressOf());
  if (FAILED(hr)) {
    std::fprintf(stderr, "canvas: image of %dx%d not drawn: %s\n", pixels.width, pixels.height,
                 DescribeHresult(hr).c_str());
    return nullptr;
  }
  if (bitmaps_.size() >= kCachedBitmaps) bitmaps_.pop_back();
  bitmaps_.insert(bitmaps_.begin(), {pixmap, std::move(bitmap)});
  return bitmaps_.front().bitmap.Get();
}

void D2dCanvas::DrawText(const Rect& box, std::string_view text, const TextStyle& style) {
  if (text.empty() || box.empty() || style.color.a == 0) return;
  // Limits the text to its box until the function returns; the box is then passed on in device
  // pixels, as the target knows no translation.
  ScopedClip clip(*this, box);
  if (ClipBounds().empty()) return;
  const Point origin = Origin();
  DrawDWriteText(*this, box.Offset(origin.x, origin.y), text, style);
}

Bitmap D2dCanvas::Pixels() {
  Flush();
  Bitmap out;
  out.width = pixel_size_.width;
  out.height = pixel_size_.height;
  out.pixels.assign(bits_, bits_ + static_cast<size_t>(pixel_size_.width) * pixel_size_.height);
  return out;
}

std::unique_ptr<BitmapCanvas> CreateBitmapCanvas(Size size, double scale) {
  return D2dCanvas::Create(size, scale);
}

}  // namespace kivelo::toolkit
