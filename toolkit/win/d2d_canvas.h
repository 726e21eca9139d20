// The Windows backend's canvas: Direct2D drawing into a 32bpp premultiplied top-down BGRA DIB
// section of its own, through a DC render target. The same canvas serves headless drawing
// (CreateBitmapCanvas) and the host window: the host keeps one canvas of its window's size,
// renders each paint into it, calls Flush and hands dc() to UpdateLayeredWindow. On a scaled
// screen the DIB has the device's pixels and the render target the device's DPI: the toolkit
// draws in window pixels (Direct2D's DIPs), text and shapes come out at the device's
// resolution, images from their double copies (Image).
// Bound to the UI thread.
#pragma once

#include <d2d1.h>
#include <windows.h>
#include <wrl/client.h>

#include <memory>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/pixmap.h"

namespace kivelo::toolkit {

class D2dCanvas : public BitmapCanvas {
 public:
  // A transparent canvas of `size` window pixels at the device `scale` (its DIB is `size` times
  // `scale`, rounded up); null when the DIB or the render target cannot be made (a size too
  // large, a scale not above 0; no Direct2D device: under Wine that needs a display).
  static std::unique_ptr<D2dCanvas> Create(Size size, double scale = 1);
  ~D2dCanvas() override;
  D2dCanvas(const D2dCanvas&) = delete;
  D2dCanvas& operator=(const D2dCanvas&) = delete;

  // Ends the drawing so far: afterwards the DIB holds every pixel drawn. Drawing may go on
  // after it (clips and translations pushed stay in force). False when Direct2D lost its
  // device; what was drawn since the last Flush is then lost and must be drawn again.
  bool Flush();
  // The memory DC the DIB is selected into (for UpdateLayeredWindow), its pixels (0xAARRGGBB
  // premultiplied, rows top-down, stride pixel_size().width * 4) and their size; the canvas's
  // size in window pixels and its scale. Read the pixels after Flush.
  HDC dc() const { return dc_; }
  const uint32_t* bits() const { return bits_; }
  Size pixel_size() const { return pixel_size_; }
  Size size() const { return size_; }
  double scale() const { return scale_; }

  void PushClip(const Rect& rect) override;
  void PopClip() override;
  void PushTranslate(Point offset) override;
  void PopTransform() override;
  Rect ClipBounds() const override;
  void Clear(const Rect& rect) override;
  void FillRect(const Rect& rect, Color color) override;
  void DrawText(const Rect& box, std::string_view text, const TextStyle& style) override;
  Bitmap Pixels() override;

  // The render target in its drawing state (Direct2D's BeginDraw done, clips and translation
  // applied); for the backend's own drawing code.
  ID2D1RenderTarget* Target();
  // A solid brush of `color` (straight alpha), reused.
  ID2D1SolidColorBrush* Brush(Color color);

 protected:
  double DeviceScale() const override { return scale_; }
  void DrawPixmap(const PixmapPtr& pixmap, const PixmapPlace& place, const Rect& clip,
                  double opacity) override;

 private:
  D2dCanvas() = default;

  // What is pushed, in push order: a clip (device rectangle) or a translation (its offset).
  // "Device" is the target's coordinates untranslated: window pixels, which Direct2D scales.
  struct Entry {
    bool clip = false;
    Rect device_clip;   // clip: in untranslated window pixels, within the clip before it
    Point translation;  // the origin after this entry
  };
  Point Origin() const { return stack_.empty() ? Point{} : stack_.back().translation; }
  Rect DeviceClip() const;
  void FillDevice(const Rect& device_rect, Color color);
  // The render target's copy of `pixmap`'s pixels, made once while the pixmap lives.
  ID2D1Bitmap* BitmapOf(const PixmapPtr& pixmap);

  // Direct2D copies of the pixmaps drawn lately, most recent first; a copy goes with its pixmap
  // (pixels never change once made), so a still window uploads nothing on a repaint.
  struct CachedBitmap {
    std::weak_ptr<const Pixmap> pixmap;
    Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
  };
  static constexpr size_t kCachedBitmaps = 32;

  Size size_;
  Size pixel_size_;
  double scale_ = 1;
  HDC dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> target_;
  Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush_;
  bool drawing_ = false;
  std::vector<Entry> stack_;
  std::vector<CachedBitmap> bitmaps_;
};

// Direct2D's factory for the UI thread.
ID2D1Factory* D2dFactory();

}  // namespace kivelo::toolkit
