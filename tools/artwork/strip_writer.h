// Renders an image's frames one by one and writes the strip as a PNG.
#pragma once

#include <string>

#include "tools/artwork/image_table.h"

namespace kivelo::artwork {

// Animations (many frames the size of a window) are written as a frame sequence: each frame's
// visible box as a PNG of its own, with a chunk saying where the box lies in the frame, the
// frames' files one after another. The toolkit decodes such a file frame by frame.
inline constexpr int kSequenceMinFrames = 8;
inline constexpr int kSequenceMinHeight = 100;
bool IsAnimation(const ImageSpec& spec);

// Whether the image is also drawn at one and a half and at twice its pixels
// (image/<name>@1.5x.png, image/<name>@2x.png), for scaled screens: every image not already
// drawn at (within 5 % of) double resolution of the size it is shown at.
// The same rule picks the files of the bundle (ui/CMakeLists.txt).
bool HasDoubleScale(const ImageSpec& spec);

// Draws every frame of `spec` on a cairo surface of its own (a strip may be wider than a cairo
// surface can be) and saves the image at `path` (a file that already holds the same bytes is
// left untouched): an animation as a frame sequence, any other image as one PNG strip, frames
// side by side un-premultiplied, columns right of the last whole frame transparent. `scale`
// multiplies every side in pixels (the painters draw the same picture in more pixels): 1 for
// the image itself, 1.5 and 2 for its copies. A frame's width and height are rounded to whole
// pixels and the picture is scaled by the rounded ratio per side, so every frame of a copy is
// equally wide and covers the picture of the same frame at 1x. On failure returns false and
// says why in `error`.
bool WriteStrip(const ImageSpec& spec, const std::string& path, std::string* error,
                double scale = 1);

}  // namespace kivelo::artwork
