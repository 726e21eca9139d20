// Backgrounds and panels. The window has rounded corners (kCorner); the panels that reach its
// bottom edge round their lower corners the same way.
#include <cmath>

#include "tools/artwork/drawing.h"
#include "tools/artwork/painters.h"

namespace kivelo::artwork {
namespace {

constexpr double kCorner = 8;

// A rectangle whose two lower corners are rounded.
void BottomRoundedRect(cairo_t* cr, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, w, 0);
  cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
  cairo_close_path(cr);
}

// A vertical gradient of kNight from `top` to `bottom` opacity, ramping in over the upper part.
cairo_pattern_t* NightFade(double h, double top, double middle, double bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  AddStop(p, 0, WithAlpha(kNight, top));
  AddStop(p, 0.35, WithAlpha(kNight, middle));
  AddStop(p, 1, WithAlpha(kNight, bottom));
  return p;
}

// A one-pixel line of white at `alpha` along the current path.
void Outline(cairo_t* cr, double alpha) {
  SetSource(cr, WithAlpha(kWhite, alpha));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A rounded panel: a faint white face under its outline.
void Panel(cairo_t* cr, double x, double y, double w, double h, double radius, double face,
           double outline) {
  RoundedRect(cr, x, y, w, h, radius);
  SetSource(cr, WithAlpha(kWhite, face));
  cairo_fill_preserve(cr);
  Outline(cr, outline);
}

// A panel that reaches the window's bottom edge, in a fade of kNight.
void NightPanel(cairo_t* cr, const Frame& f, double top, double middle, double bottom) {
  BottomRoundedRect(cr, f.width, f.height, kCorner);
  cairo_pattern_t* p = NightFade(f.height, top, middle, bottom);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

}  // namespace

void PaintMainBackground(cairo_t* cr, const Frame& f) {
  const double w = f.width;
  const double h = f.height;
  RoundedRect(cr, 0, 0, w, h, kCorner);
  cairo_clip(cr);
  cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, 0, h);
  AddStop(ground, 0, Hex(0x2A1C68));
  AddStop(ground, 0.5, Hex(0x161A50));
  AddStop(ground, 1, Hex(0x0A0B26));
  cairo_set_source(cr, ground);
  cairo_paint(cr);
  cairo_pattern_destroy(ground);

  Glow(cr, w * 0.18, h * 0.08, 250, WithAlpha(kViolet, 0.42));
  Glow(cr, w * 0.98, h * 0.48, 210, WithAlpha(kBlue, 0.24));
  Glow(cr, w * 0.05, h * 0.97, 170, WithAlpha(kPink, 0.12));

  // Faint out-of-focus discs in the upper half.
  Lcg rng(7);
  for (int i = 0; i < 12; ++i) {
    double x = rng.Range(0, w);
    double y = rng.Range(0, h * 0.55);
    double r = rng.Range(5, 24);
    Circle(cr, x, y, r);
    SetSource(cr, WithAlpha(kWhite, rng.Range(0.015, 0.035)));
    cairo_fill(cr);
  }

  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, kCorner - 0.5);
  Outline(cr, 0.1);
}

void PaintFloatBackground(cairo_t* cr, const Frame& f) { NightPanel(cr, f, 0, 0.42, 0.68); }

void PaintCustomBackground(cairo_t* cr, const Frame& f) {
  NightPanel(cr, f, 0.55, 0.62, 0.75);
  cairo_move_to(cr, 0, 0.5);
  cairo_line_to(cr, f.width, 0.5);
  Outline(cr, 0.12);
}

void PaintModuleListBackground(cairo_t* cr, const Frame& f) {
  Panel(cr, 0.5, 0.5, f.width - 1, f.height - 1, 10, 0.05, 0.1);
  // A rule between the heading and the list (the list starts 37 px down).
  cairo_move_to(cr, 14, 34.5);
  cairo_line_to(cr, f.width - 14, 34.5);
  Outline(cr, 0.08);
}

void PaintModuleRow(cairo_t* cr, const Frame& f) {
  Panel(cr, 2.5, 3.5, f.width - 5, f.height - 7, 8, 0.05, 0.07);
}

void PaintModuleRowSelected(cairo_t* cr, const Frame& f) {
  RoundedRect(cr, 2.5, 3.5, f.width - 5, f.height - 7, 8);
  cairo_save(cr);
  cairo_clip_preserve(cr);
  FillLinear(cr, 0, 0, WithAlpha(kViolet, 0.42), f.width, 0, WithAlpha(kBlue, 0.22));
  Glow(cr, 20, f.height / 2, 90, WithAlpha(kWhite, 0.08));
  cairo_restore(cr);
  RoundedRect(cr, 2.5, 3.5, f.width - 5, f.height - 7, 8);
  Outline(cr, 0.24);
}

void PaintModuleIconBackground(cairo_t* cr, const Frame& f) {
  Panel(cr, 0.5, 0.5, f.width - 1, f.height - 1, 12, 0.08, 0.12);
}

void PaintMessageBoxBackground(cairo_t* cr, const Frame& f) {
  // All frames alike: the box's background has no states of its own.
  const double w = f.width;
  const double h = f.height;
  RoundedRect(cr, 0, 0, w, h, 10);
  cairo_save(cr);
  cairo_clip_preserve(cr);
  FillLinear(cr, 0, 0, Hex(0x261C5E, 0.97), 0, h, Hex(0x111338, 0.97));
  Glow(cr, w * 0.15, 0, 160, WithAlpha(kViolet, 0.28));
  cairo_restore(cr);
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 9.5);
  Outline(cr, 0.14);
}

void PaintFinishedPageBackground(cairo_t* cr, const Frame& f) {
  const double w = f.width;
  const double h = f.height;
  BottomRoundedRect(cr, w, h, kCorner);
  cairo_clip(cr);
  // Rays from the tick above the picture. They fade in below the picture's top edge (no seam
  // with the window above) and out towards the bottom.
  const double ox = w / 2;
  const double oy = -80;
  cairo_push_group(cr);
  SetSource(cr, kWhite);
  for (int i = 0; i < 11; ++i) {
    double a = M_PI / 2 + (i - 5) * 0.21;
    cairo_move_to(cr, ox, oy);
    cairo_arc(cr, ox, oy, 400, a - 0.035, a + 0.035);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  cairo_pop_group_to_source(cr);
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, 0, h);
  AddStop(fade, 0, WithAlpha(kWhite, 0));
  AddStop(fade, 0.3, WithAlpha(kWhite, 0.07));
  AddStop(fade, 1, WithAlpha(kWhite, 0));
  cairo_mask(cr, fade);
  cairo_pattern_destroy(fade);

  // Confetti along the sides, clear of the version text and the button in the middle.
  const Rgba kColours[] = {kViolet, kCyan, kPink, kWhite, Hex(0xFFD166)};
  Lcg rng(11);
  for (int i = 0; i < 34; ++i) {
    double x = rng.Range(8, w - 8);
    double y = rng.Range(6, h - 30);
    double spin = rng.Range(0, M_PI);
    Rgba c = kColours[i % 5];
    double alpha = rng.Range(0.35, 0.75) * (1 - y / h * 0.6);
    if (std::fabs(x - ox) < 95) continue;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, spin);
    RoundedRect(cr, -1.2, -3, 2.4, 6, 1);
    SetSource(cr, WithAlpha(c, alpha));
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

void PaintCaptionLogo(cairo_t* cr, const Frame&) {
  // The caption is 30 px high and the picture starts 10 px down: keep to the upper 19 px.
  PaintLogoMark(cr, 0, 0.5, 18);
  TextStyle style{14, true, kWhite};
  const char* kWord = "Kivelo";
  CentredText(cr, kWord, style, 25 + TextWidth(cr, kWord, style) / 2, 9.5);
}

void PaintLogoMark(cairo_t* cr, double x, double y, double size) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size, size);
  RoundedRect(cr, 0, 0, 1, 1, 0.24);
  cairo_clip_preserve(cr);
  FillLinear(cr, 0, 0, Hex(0x9B6BFF), 1, 1, Hex(0x3A6BFF));
  cairo_rectangle(cr, 0, 0, 1, 0.55);
  FillLinear(cr, 0, 0, WithAlpha(kWhite, 0.18), 0, 0.55, WithAlpha(kWhite, 0));
  // A sun over two waves: a wallpaper in miniature.
  Circle(cr, 0.67, 0.32, 0.12);
  SetSource(cr, WithAlpha(kWhite, 0.95));
  cairo_fill(cr);
  // A wave of white from (0, y0) to (1, end_y) over the curve's two control points, filled down
  // to the bottom of the unit square.
  auto wave = [cr](double y0, double x1, double y1, double x2, double y2, double end_y,
                   double alpha) {
    cairo_move_to(cr, 0, y0);
    cairo_curve_to(cr, x1, y1, x2, y2, 1, end_y);
    cairo_line_to(cr, 1, 1);
    cairo_line_to(cr, 0, 1);
    cairo_close_path(cr);
    SetSource(cr, WithAlpha(kWhite, alpha));
    cairo_fill(cr);
  };
  wave(0.66, 0.3, 0.48, 0.55, 0.62, 0.5, 0.5);
  wave(0.8, 0.35, 0.64, 0.62, 0.86, 0.7, 0.95);
  cairo_restore(cr);
}

}  // namespace kivelo::artwork
