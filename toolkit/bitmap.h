// Pixels in memory, as headless drawings hand them out (tests, pictures, a window drawn off
// screen): premultiplied 32-bit ARGB, one uint32_t per pixel (0xAARRGGBB in the machine's
// order: the common premultiplied 32-bit layout of the graphics libraries on x86), rows one
// after another without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivelo::toolkit {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height

  bool empty() const { return width <= 0 || height <= 0; }
  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

}  // namespace kivelo::toolkit
