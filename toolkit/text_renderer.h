// Text styles and measurement. Text is drawn by Canvas::DrawText and measured here alike, by the
// drawing backend, on fonts of the toolkit's own whose configuration carries the alias file of
// the resources, so the faces the layouts name draw with the installed CJK face. Bound to one
// thread at a time: the UI thread, or a window's loading thread (HandOverTextState).
#pragma once

#include <string>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/font_style.h"
#include "toolkit/geometry.h"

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

// Loads the font alias file of the resources (fonts/fonts.conf, fontconfig's format) into the
// toolkit's fonts. Call before the first text is drawn. Aliases are only ever added (where the
// system's fonts are configured process-wide, to that configuration; a file already added is
// not added again). False with the complaint in `error` when the file does not parse.
bool LoadFontAliases(std::string_view conf_xml, std::string* error);

// The family the font system picks for a face name ("微软雅黑" -> "WenQuanYi Micro Hei").
std::string ResolvedFontFamily(const FontStyle& font);

// The text state goes to the next thread that uses it: called by the thread that is done with
// it (a window's loading hands it back to the UI thread).
void HandOverTextState();

// The pixel size `text` takes, wrapped at `width` when the style is multi-line (width <= 0:
// unbounded).
Size MeasureText(std::string_view text, const TextStyle& style, int width);

}  // namespace kivelo::toolkit
