// Text drawing with pango on a font map of the toolkit's own, whose fontconfig configuration
// carries the alias file of the resources (the faces the layouts name bound to the installed
// CJK face). Antialiasing and hinting are set explicitly, so a window and a headless drawing
// give the same pixels. Bound to the UI thread.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/font_style.h"
#include "toolkit/geometry.h"

typedef struct _PangoFontMap PangoFontMap;

namespace kivelo::toolkit {

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kMiddle, kBottom };

struct TextStyle {
  FontStyle font;  // complete: face and size set
  Color color{255, 255, 255, 255};
  HAlign align = HAlign::kLeft;
  VAlign valign = VAlign::kTop;
  bool ellipsis = false;      // one line, cut at the end with "…"
  bool elide_middle = false;  // with ellipsis: the "…" in the middle, so both ends stay
  bool multi_line = false;    // wrapped at the width
  int line_spacing = 0;       // extra pixels between lines
};

// Loads the fontconfig alias file (fonts/fonts.conf) into the toolkit's font map. Call before
// the first text is drawn; later calls replace the configuration. False with fontconfig's
// complaint in `error` when the file does not parse.
bool LoadFontAliases(std::string_view conf_xml, std::string* error);

// The font map all toolkit text uses.
PangoFontMap* ToolkitFontMap();

// The family fontconfig picks for a face name ("微软雅黑" -> "WenQuanYi Micro Hei").
std::string ResolvedFontFamily(const FontStyle& font);

// Draws UTF-8 `text` inside `box` (clipped to it).
void DrawText(cairo_t* cr, const Rect& box, std::string_view text, const TextStyle& style);

// The pixel size `text` takes, wrapped at `width` when the style is multi-line (width <= 0:
// unbounded).
Size MeasureText(std::string_view text, const TextStyle& style, int width);

}  // namespace kivelo::toolkit
