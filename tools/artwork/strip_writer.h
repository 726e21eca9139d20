// Renders an image's frames one by one and writes the strip as a PNG.
#pragma once

#include <string>

#include "tools/artwork/image_table.h"

namespace kivelo::artwork {

// Draws every frame of `spec` on a cairo surface of its own (a strip may be wider than a cairo
// surface can be), copies it un-premultiplied into an RGBA strip, and saves that as PNG at
// `path` (a file that already holds the same bytes is left untouched). Columns right of the
// last whole frame stay transparent. On failure returns false and says why in `error`.
bool WriteStrip(const ImageSpec& spec, const std::string& path, std::string* error);

}  // namespace kivelo::artwork
