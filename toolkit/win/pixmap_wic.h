// The Windows backend's decoded pixels: premultiplied BGRA in memory, the layout of Bitmap and of
// WIC's 32bppPBGRA, decoded by WIC. The canvas hands them to Direct2D when it draws them.
// Bound to the UI thread.
#pragma once

#include <wincodec.h>

#include <string>

#include "toolkit/pixmap.h"

namespace kivelo::toolkit {

// The largest side Direct2D draws as one bitmap on every device it runs on; wider images
// (animation strips) are drawn by parts.
constexpr int kMaxDrawableSide = 8192;

class Pixmap {
 public:
  explicit Pixmap(Bitmap pixels) : pixels_(std::move(pixels)) {}
  Pixmap(const Pixmap&) = delete;
  Pixmap& operator=(const Pixmap&) = delete;

  // Never changed once made (the canvas keeps Direct2D copies of them).
  const Bitmap& pixels() const { return pixels_; }

 private:
  Bitmap pixels_;
};

// The thread's WIC factory (COM is started on the thread first); null when WIC is missing.
IWICImagingFactory* WicFactory();

// "0x8007000e (Not enough memory resources...)": a failed call's HRESULT as a reader wants it.
std::string DescribeHresult(long hr);

}  // namespace kivelo::toolkit
