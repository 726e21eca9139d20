// Drawing helpers shared by the painters of the artwork generator: colours, shapes, text and a
// fixed pseudo-random sequence. All coordinates are layout pixels; the strip writer scales the
// cairo context so that a half-size image comes out crisp at twice the resolution.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string_view>

namespace kivelo::artwork {

struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

// 0xRRGGBB with an opacity.
constexpr Rgba Hex(uint32_t rgb, double a = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}
constexpr Rgba WithAlpha(Rgba c, double a) { return {c.r, c.g, c.b, a}; }
Rgba Mix(Rgba x, Rgba y, double t);

// The palette: deep blue-violet ground, violet-to-blue accents, white text.
inline constexpr Rgba kWhite = Hex(0xFFFFFF);
inline constexpr Rgba kViolet = Hex(0x8A5CFF);
inline constexpr Rgba kBlue = Hex(0x4B7BFF);
inline constexpr Rgba kCyan = Hex(0x45D4FF);
inline constexpr Rgba kPink = Hex(0xFF5FA8);
inline constexpr Rgba kWarning = Hex(0xF61659);
inline constexpr Rgba kNight = Hex(0x0B0D26);

void SetSource(cairo_t* cr, Rgba c);
void AddStop(cairo_pattern_t* pattern, double offset, Rgba c);

// Paths (the caller fills or strokes them).
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void Circle(cairo_t* cr, double cx, double cy, double radius);

// Fills the current path with a linear gradient from `from` at (x0,y0) to `to` at (x1,y1).
void FillLinear(cairo_t* cr, double x0, double y0, const Rgba& from, double x1, double y1,
                const Rgba& to);
// A soft round glow: `c` at the centre fading to nothing at `radius`.
void Glow(cairo_t* cr, double cx, double cy, double radius, Rgba c);

struct TextStyle {
  double size_px = 14;
  bool bold = false;
  Rgba colour = kWhite;
};

// One line of text in the installed CJK face, its ink centred on (cx, cy). Text is laid out
// with fixed font options (grey antialiasing, no hinting) so every run gives the same pixels;
// without the face, pango falls back to another font.
void CentredText(cairo_t* cr, std::string_view utf8, const TextStyle& style, double cx, double cy);
// Advance width of a line of text in the units of `cr`.
double TextWidth(cairo_t* cr, std::string_view utf8, const TextStyle& style);
// Frees the generator's font map (before exit, so that leak checkers see no loose fonts).
void ReleaseFonts();

// A linear congruential sequence: the same numbers for the same seed on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  // A number in [0, 1).
  double Next();
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};

// Easing and ramps over [0, 1].
double Clamp01(double t);
// 0 before `start`, 1 after `end`, linear between.
double Ramp(double t, double start, double end);
double EaseOutCubic(double t);
double SmoothStep(double t);

}  // namespace kivelo::artwork
