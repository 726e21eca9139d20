// The images the skins name: pixel size, number of state or animation frames, the size one
// frame is shown at in the windows, and the painter that draws a frame; read from the one
// list of the installer's images, ui/ui_images.def.
#pragma once

#include <cairo.h>

#include <vector>

namespace kivelo::artwork {

// One frame to draw. The context is scaled so that (0,0)-(width,height) covers the frame:
// painters work in layout pixels whatever the image's own resolution.
struct Frame {
  int index = 0;  // state or animation frame, from 0
  int count = 1;  // frames in the strip
  double width = 0;
  double height = 0;
  // Position in a looping animation, in [0, 1).
  double Phase() const { return double(index) / count; }
};

using Painter = void (*)(cairo_t* cr, const Frame& frame);

struct ImageSpec {
  const char* name;  // the skin's name; the file is image/<name>.png
  int width;         // pixels of the whole strip
  int height;
  int states;       // frames side by side; a frame is floor(width / states) wide
  int shown_width;  // layout pixels one frame is drawn at in the windows
  int shown_height;
  Painter paint;
};

const std::vector<ImageSpec>& Images();

// The application icon, one square image per size.
const std::vector<int>& IconSizes();
void PaintIcon(cairo_t* cr, double size);

}  // namespace kivelo::artwork
