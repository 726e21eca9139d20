// Text with DirectWrite for the Windows backend. Families are resolved by the toolkit itself:
// the alias file's preferred families, then the face, then a list of common faces, then any
// family the system has; characters the chosen family lacks (Chinese on a Latin face) take a
// family that has them, range by range. DirectWrite's own fallback is not relied on: under
// Wine a missing family draws nothing and its fallback maps no Chinese. Bound to the UI thread.
#pragma once

#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/text_renderer.h"

namespace kivelo::toolkit {

class D2dCanvas;

// Draws UTF-8 `text` inside `device_box` (device pixels; the caller clips to it).
void DrawDWriteText(D2dCanvas& canvas, const Rect& device_box, std::string_view text,
                    const TextStyle& style);

}  // namespace kivelo::toolkit
