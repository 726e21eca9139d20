/*
 * Wraps cairo and Pango in small helpers for painting shapes, gradients and text, plus the number
 * sequence and easing curves that go with them. Measuring and drawing text share one layout
 * builder, so both see the same font settings. That builder creates a font map on first use and
 * keeps it for later calls until it is released.
 */
#include "tools/artwork/drawing.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kivelo::artwork {
namespace {

constexpr char kFace[] = "WenQuanYi Micro Hei";

PangoFontMap*& FontMap() {
  static PangoFontMap* map = nullptr;
  return map;
}

// A layout bound to `cr` with the generator's fixed font options. The caller unrefs it.
PangoLayout* MakeLayout(cairo_t* cr, std::string_view utf8, const TextStyle& style) {
  if (FontMap() == nullptr) FontMap() = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(FontMap());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  // The context takes its own copy of the options, so they can be destroyed right after.
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_update_context(cr, context);

  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFace);
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units rather than points, so the font map's resolution does not
  // change it.
  pango_font_description_set_absolute_size(font, style.size_px * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
  return layout;
}

}  // namespace

// Blends each channel, alpha included; t is not clamped, so values outside 0 to 1 run past the two
// colours.
Rgba Mix(Rgba x, Rgba y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

void SetSource(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void AddStop(cairo_pattern_t* pattern, double offset, Rgba c) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Keeps opposite corners from overlapping: a 40 by 20 box asked for radius 15 gets 10, which
  // makes its ends half circles.
  radius = std::min({radius, w / 2, h / 2});
  // Without a new sub-path, cairo would draw a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Circle(cairo_t* cr, double cx, double cy, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  cairo_close_path(cr);
}

void FillLinear(cairo_t* cr, double x0, double y0, const Rgba& from, double x1, double y1,
                const Rgba& to) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  AddStop(p, 0, from);
  AddStop(p, 1, to);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so only the local one is dropped here.
  cairo_pattern_destroy(p);
}

// With an opacity of 0.8 the middle stop has 0.36, where a straight fade would have 0.44, so the
// light gathers near the centre.
void Glow(cairo_t* cr, double cx, double cy, double radius, Rgba c) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  AddStop(p, 0, c);
  // A middle stop makes the falloff look round rather than conical.
  AddStop(p, 0.45, WithAlpha(c, c.a * 0.45));
  AddStop(p, 1, WithAlpha(c, 0));
  cairo_set_source(cr, p);
  Circle(cr, cx, cy, radius);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void CentredText(cairo_t* cr, std::string_view utf8, const TextStyle& style, double cx, double cy) {
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_extents(layout, &ink, &logical);
  // Horizontally by the advance (spacing stays even), vertically by the ink (CJK glyphs sit
  // high in their line box).
  double x = cx - (logical.x + logical.width / 2.0) / PANGO_SCALE;
  // Pango measures in units of 1/PANGO_SCALE. With ink starting at 4 pixels and 10 high, its
  // middle lies 9 below the layout's top, so cy = 20 puts the top at 11.
  double y = cy - (ink.y + ink.height / 2.0) / PANGO_SCALE;
  cairo_save(cr);
  SetSource(cr, style.colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

double TextWidth(cairo_t* cr, std::string_view utf8, const TextStyle& style) {
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return double(logical.width) / PANGO_SCALE;
}

void ReleaseFonts() {
  // Clearing the pointer afterwards makes a second call harmless and lets a later text call build
  // a new map.
  if (FontMap() != nullptr) g_object_unref(FontMap());
  FontMap() = nullptr;
}

double Lcg::Next() {
  // Numerical Recipes constants; the top 24 bits are the well-mixed ones.
  state_ = state_ * 1664525u + 1013904223u;
  // The state wraps modulo 2^32. Its top 24 bits reach at most 2^24 - 1, so the quotient stays
  // below 1.
  return double(state_ >> 8) / double(1u << 24);
}

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// Ramp(0.5, 0.2, 0.8) is 0.3 / 0.6 = 0.5. The start and end must differ, as their difference is
// the divisor.
double Ramp(double t, double start, double end) { return Clamp01((t - start) / (end - start)); }

double EaseOutCubic(double t) {
  t = Clamp01(t);
  // Fast at first and slow at the end: halfway through, the result is already 1 - 0.125 = 0.875.
  return 1 - std::pow(1 - t, 3);
}

double SmoothStep(double t) {
  t = Clamp01(t);
  // Slow at both ends: 0.25 gives 0.0625 * 2.5, about 0.156, while 0.5 stays 0.5.
  return t * t * (3 - 2 * t);
}

}  // namespace kivelo::artwork
