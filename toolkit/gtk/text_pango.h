// Text with pango for the GTK backend: one font map of the toolkit's own (see text_renderer.h),
// antialiasing and hinting set explicitly so that a window and a headless drawing give the same
// pixels. Bound to the UI thread.
#pragma once

#include <cairo.h>

#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/text_renderer.h"

typedef struct _PangoFontMap PangoFontMap;

namespace kivelo::toolkit {

// The font map all toolkit text uses.
PangoFontMap* ToolkitFontMap();

// Draws UTF-8 `text` inside `box` (clipped to it).
void DrawPangoText(cairo_t* cr, const Rect& box, std::string_view text, const TextStyle& style);

}  // namespace kivelo::toolkit
