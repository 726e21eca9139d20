// The full-window animations (every frame 340x420). They play over the main background and
// under the pages, so they keep to the upper part of the window, above the lower panel
// (y >= 220) that carries the pages' texts. The waiting animation and the slides loop: every
// motion is periodic in the frame's phase, so the last frame leads smoothly into the first.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/artwork/drawing.h"
#include "tools/artwork/painters.h"

namespace kivelo::artwork {
namespace {

constexpr double kTau = 2 * M_PI;

// Wraps into [0, 1) for negative input too, because floor rounds down: Frac(-0.25) is 0.75. The
// staggered phases such as p - j / 8.0 depend on this.
double Frac(double x) { return x - std::floor(x); }

// One dot, held back so that it can be drawn behind or in front of the orb. The depth is a sine in
// [-1, 1]: its sign picks the pass and its value sets the opacity.
struct Particle {
  double x, y, depth, radius;
  Rgba colour;
};

// Particles on a tilted ellipse around (cx, cy); depth > 0 is in front of the centre.
void Orbit(std::vector<Particle>* out, double cx, double cy, double rx, double ry, double tilt,
           double angle, double radius, Rgba colour) {
  // The point is placed on an upright ellipse first and then turned by the tilt, so depth follows
  // the untilted angle. Size goes with depth, from 0.55 of the radius at the back to 1.15 at the
  // front.
  double lx = rx * std::cos(angle);
  double ly = ry * std::sin(angle);
  double depth = std::sin(angle);
  out->push_back({cx + lx * std::cos(tilt) - ly * std::sin(tilt),
                  cy + lx * std::sin(tilt) + ly * std::cos(tilt), depth,
                  radius * (0.85 + 0.3 * depth), colour});
}

void DrawParticle(cairo_t* cr, const Particle& p) {
  // Opacity runs from 0.1 at the far side (depth -1) to 1 at the near side (depth 1).
  double alpha = 0.55 + 0.45 * p.depth;
  Glow(cr, p.x, p.y, p.radius * 3.5, WithAlpha(p.colour, 0.35 * alpha));
  Circle(cr, p.x, p.y, p.radius);
  SetSource(cr, WithAlpha(Mix(p.colour, kWhite, 0.5), alpha));
  cairo_fill(cr);
}

// Only adds the outline to the current path, and the caller strokes it. The scale is undone by the
// restore before that stroke, so the line keeps an even width; cairo's path survives a restore.
// The new sub-path stops a line being drawn from the previous ellipse.
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double tilt) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, tilt);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, kTau);
  cairo_restore(cr);
}

// A rounded card filled with a two-colour landscape: sky gradient, sun, a hill.
void Card(cairo_t* cr, double x, double y, double w, double h, const Rgba& sky, const Rgba& ground,
          bool sun = true) {
  cairo_save(cr);
  RoundedRect(cr, x, y, w, h, 5);
  // The clip keeps the sun and the hill inside the rounded corners, while the preserved path is
  // what the sky gradient fills.
  cairo_clip_preserve(cr);
  FillLinear(cr, x, y, sky, x + w * 0.4, y + h, ground);
  if (sun) {
    Circle(cr, x + w * 0.72, y + h * 0.32, std::min(w, h) * 0.13);
    SetSource(cr, WithAlpha(kWhite, 0.85));
    cairo_fill(cr);
  }
  // The hill's crest runs from 78% of the height at the left edge to 55% at the right; the shape
  // is closed along the card's bottom.
  cairo_move_to(cr, x, y + h * 0.78);
  cairo_curve_to(cr, x + w * 0.3, y + h * 0.45, x + w * 0.55, y + h * 0.6, x + w, y + h * 0.55);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
  SetSource(cr, WithAlpha(kNight, 0.35));
  cairo_fill(cr);
  cairo_restore(cr);
  // The edge is drawn after the restore, free of the clip. The half-pixel inset puts a 1 px line
  // wholly inside the card.
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 4.5);
  SetSource(cr, WithAlpha(kWhite, 0.3));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A four-pointed sparkle.
void Sparkle(cairo_t* cr, double x, double y, double size, const Rgba& c) {
  // A sparkle too small to see leaves before any path is started, so nothing is left over for the
  // next drawing call.
  if (size <= 0.05) return;
  cairo_move_to(cr, x, y - size);
  // Both control points of each side sit at 12% of the size from the centre, which pulls the sides
  // inwards and leaves four thin points.
  cairo_curve_to(cr, x + size * 0.12, y - size * 0.12, x + size * 0.12, y - size * 0.12, x + size,
                 y);
  cairo_curve_to(cr, x + size * 0.12, y + size * 0.12, x + size * 0.12, y + size * 0.12, x,
                 y + size);
  cairo_curve_to(cr, x - size * 0.12, y + size * 0.12, x - size * 0.12, y + size * 0.12, x - size,
                 y);
  cairo_curve_to(cr, x - size * 0.12, y - size * 0.12, x - size * 0.12, y - size * 0.12, x,
                 y - size);
  cairo_close_path(cr);
  SetSource(cr, c);
  cairo_fill(cr);
}

// Strokes and clears whatever path the caller has built. The width, round caps and round joins
// stay set in the context afterwards, so a later plain cairo_stroke inherits them unless it sets
// its own.
void Stroke(cairo_t* cr, double width, const Rgba& c) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetSource(cr, c);
  cairo_stroke(cr);
}

}  // namespace

void PaintRequestAnimation(cairo_t* cr, const Frame& f) {
  const double p = f.Phase();
  const double cx = 170;
  const double cy = 128;

  // Rings leave the orb one after another and fade as they grow.
  for (int k = 0; k < 3; ++k) {
    // The rings are a third of a cycle apart and run two whole cycles per loop; a fractional count
    // would make them jump at the seam. At p = 0.25 ring 1 has s = 0.83, so its radius is 80 and
    // its opacity about 0.03.
    double s = Frac(p * 2 + k / 3.0);
    Circle(cr, cx, cy, 30 + s * 60);
    cairo_set_line_width(cr, 1.4);
    SetSource(cr, WithAlpha(Mix(kViolet, kWhite, 0.4), 0.5 * std::pow(1 - s, 1.5)));
    cairo_stroke(cr);
  }

  // The tilts are shared by the drawn orbits and the particles, so the particles ride exactly on
  // the lines.
  const double kTiltA = -0.25;
  const double kTiltB = 0.6;
  // Both ellipses go into one path and one stroke, so the translucent line does not get brighter
  // where they cross.
  Ellipse(cr, cx, cy, 92, 28, kTiltA);
  Ellipse(cr, cx, cy, 66, 22, kTiltB);
  cairo_set_line_width(cr, 1);
  SetSource(cr, WithAlpha(kWhite, 0.07));
  cairo_stroke(cr);

  // Particles with short trails on the two orbits; those behind the orb are drawn first.
  std::vector<Particle> particles;
  for (int j = 0; j < 5; ++j) {
    // Counts down so that the head (t = 0) is added last and painted over its own trail. The trail
    // shrinks from 2.05 at t = 1 to 0.65 at t = 5, each dot lagging 0.07 radians further behind.
    for (int t = 5; t >= 0; --t) {
      double angle = kTau * (p + j / 5.0) - t * 0.07;
      Orbit(&particles, cx, cy, 92, 28, kTiltA, angle, t == 0 ? 3.6 : 2.4 - t * 0.35, kCyan);
    }
  }
  for (int j = 0; j < 3; ++j) {
    for (int t = 5; t >= 0; --t) {
      // The inner orbit runs the other way, two turns per loop, so its trail lags by adding to the
      // angle instead of subtracting.
      double angle = -kTau * (2 * p + j / 3.0) + t * 0.08;
      Orbit(&particles, cx, cy, 66, 22, kTiltB, angle, t == 0 ? 3.0 : 2.0 - t * 0.3, kPink);
    }
  }
  // This pass and the one after the orb split the list on the same test, so each particle is drawn
  // once, either under the orb or over it.
  for (const Particle& q : particles) {
    if (q.depth < 0) DrawParticle(cr, q);
  }

  // Three whole pulses per loop, so the glow has the same strength where the loop closes.
  const double pulse = 0.5 + 0.5 * std::sin(kTau * p * 3);
  Glow(cr, cx, cy, 50 + 8 * pulse, WithAlpha(kViolet, 0.6));
  Glow(cr, cx, cy, 24 + 3 * pulse, WithAlpha(kWhite, 0.3 + 0.2 * pulse));
  Circle(cr, cx, cy, 13);
  // The inner circle is shifted 3 px up and left, which puts the highlight off centre and makes
  // the disc look like a ball.
  cairo_pattern_t* core = cairo_pattern_create_radial(cx - 3, cy - 3, 1, cx, cy, 13);
  AddStop(core, 0, kWhite);
  AddStop(core, 1, Mix(kViolet, kWhite, 0.45));
  cairo_set_source(cr, core);
  cairo_fill(cr);
  // The context holds its own reference to the pattern while it is the source; this releases the
  // one obtained at creation.
  cairo_pattern_destroy(core);

  for (const Particle& q : particles) {
    if (q.depth >= 0) DrawParticle(cr, q);
  }
}

void PaintSlideStore(cairo_t* cr, const Frame& f) {
  // A wall of wallpapers rippling in a wave, a sheen sweeping across.
  const double p = f.Phase();
  const double kW = 58, kH = 38, kGap = 10;
  // Centres three cards and two gaps: in a 340 px frame they take 194 px, so the first card starts
  // at x = 73.
  const double x0 = (f.width - (3 * kW + 2 * kGap)) / 2;
  const double y0 = 110;
  const Rgba kSkies[6][2] = {
      {Hex(0xFF8A5C), Hex(0x8A5CFF)}, {Hex(0x45D4FF), Hex(0x4B7BFF)},
      {Hex(0xFF5FA8), Hex(0xFFD166)}, {Hex(0x5CFFB0), Hex(0x45A4FF)},
      {Hex(0x8A5CFF), Hex(0xFF5FA8)}, {Hex(0xFFD166), Hex(0xFF7A59)},
  };
  Glow(cr, f.width / 2, y0 + 43, 90, WithAlpha(kViolet, 0.3));
  cairo_save(cr);
  cairo_new_path(cr);
  for (int k = 0; k < 6; ++k) {
    double x = x0 + (k % 3) * (kW + kGap);
    // Each card runs a sixth of a loop behind the one before. At p = 0.25 card 0 is at its
    // highest, y = 104, while card 3 below it is at its lowest, y = 164.
    double y = y0 + (k / 3) * (kH + kGap) - 6 * std::sin(kTau * (p - k / 6.0));
    Card(cr, x, y, kW, kH, kSkies[k][0], kSkies[k][1]);
  }
  // Rebuilds the outlines of all six cards as one path for the clip, so the sheen shows on the
  // cards and not in the gaps. The positions must stay the same as in the loop above, or the sheen
  // would slip off the cards.
  for (int k = 0; k < 6; ++k) {
    double x = x0 + (k % 3) * (kW + kGap);
    double y = y0 + (k / 3) * (kH + kGap) - 6 * std::sin(kTau * (p - k / 6.0));
    RoundedRect(cr, x, y, kW, kH, 5);
  }
  cairo_clip(cr);
  double sx = x0 - 70 + p * (3 * kW + 2 * kGap + 140);
  cairo_pattern_t* sheen = cairo_pattern_create_linear(sx - 30, 0, sx + 30, 40);
  // Both end stops are transparent and a gradient extends its end colours outwards, so painting
  // the whole clip tints only the slanted band.
  AddStop(sheen, 0, WithAlpha(kWhite, 0));
  AddStop(sheen, 0.5, WithAlpha(kWhite, 0.45));
  AddStop(sheen, 1, WithAlpha(kWhite, 0));
  cairo_set_source(cr, sheen);
  cairo_paint(cr);
  cairo_pattern_destroy(sheen);
  cairo_restore(cr);
}

void PaintSlideDownload(cairo_t* cr, const Frame& f) {
  // A download ring: two arcs chase round, dots light up in turn, the arrow bobs.
  const double p = f.Phase();
  const double cx = f.width / 2;
  const double cy = 152;
  // A raised cosine: 0 at both ends of the loop and 1 in the middle, so glow and fill swell
  // without a jump.
  const double swell = 0.5 - 0.5 * std::cos(kTau * p);
  Glow(cr, cx, cy, 90, WithAlpha(kBlue, 0.25 + 0.15 * swell));
  Circle(cr, cx, cy, 44);
  SetSource(cr, WithAlpha(Mix(kNight, kBlue, 0.35 * swell), 0.4));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 3);
  SetSource(cr, WithAlpha(kWhite, 0.12));
  cairo_stroke(cr);
  // Starts at twelve o'clock and makes one turn per loop. The second arc starts half a turn away,
  // so the 108 and 54 degree arcs stay opposite each other.
  double a = kTau * p - M_PI / 2;
  cairo_arc(cr, cx, cy, 44, a, a + kTau * 0.3);
  Stroke(cr, 3, kCyan);
  cairo_arc(cr, cx, cy, 44, a + M_PI, a + M_PI + kTau * 0.15);
  Stroke(cr, 3, kPink);

  for (int j = 0; j < 8; ++j) {
    double angle = kTau * j / 8 - M_PI / 2;
    // A dot brightens slowly and drops back to dim when the phase reaches it; squaring keeps it
    // dark for longer. At p = 0.5 dot 4 has just reset to opacity 0.15, while dot 5 is at about
    // 0.65.
    double lit = std::pow(Frac(p - j / 8.0), 2);
    Circle(cr, cx + 58 * std::cos(angle), cy + 58 * std::sin(angle), 2.2);
    SetSource(cr, WithAlpha(kWhite, 0.15 + 0.65 * lit));
    cairo_fill(cr);
  }

  // Lowest at the middle of the loop, highest at its start.
  double dy = -5 * std::cos(kTau * p);
  cairo_move_to(cr, cx, cy - 20 + dy);
  cairo_line_to(cr, cx, cy + 8 + dy);
  cairo_move_to(cr, cx - 10, cy - 2 + dy);
  cairo_line_to(cr, cx, cy + 8 + dy);
  cairo_line_to(cr, cx + 10, cy - 2 + dy);
  Stroke(cr, 4, kWhite);
  // The tray leaves out dy, so it stands still under the arrow. At the lowest point the tip is at
  // cy + 13, still 8 px above the tray's floor.
  cairo_move_to(cr, cx - 16, cy + 16);
  cairo_line_to(cr, cx - 16, cy + 21);
  cairo_line_to(cr, cx + 16, cy + 21);
  cairo_line_to(cr, cx + 16, cy + 16);
  Stroke(cr, 3, WithAlpha(kWhite, 0.8));
}

void PaintSlideInteractive(cairo_t* cr, const Frame& f) {
  // A screen with moving waves and a pointer that clicks a ripple.
  const double p = f.Phase();
  const double x = 100, y = 100, w = 140, h = 90;
  Glow(cr, x + w / 2, y + h / 2, 100, WithAlpha(kViolet, 0.3));
  cairo_save(cr);
  RoundedRect(cr, x, y, w, h, 6);
  cairo_clip_preserve(cr);
  FillLinear(cr, x, y, Hex(0x1B1450), x, y + h, Hex(0x2B3C8F));
  Circle(cr, x + w * 0.25, y + h * 0.3 + 3 * std::sin(kTau * p), 9);
  SetSource(cr, WithAlpha(Hex(0xFFD166), 0.9));
  cairo_fill(cr);
  const struct {
    // The base is a fraction of the screen's height; amplitude and wavelength are in pixels.
    double base, amp, wavelength;
    // Whole waves travelled per loop, with the sign giving the direction. It is an integer so that
    // each wave ends the loop where it began.
    int speed;
    Rgba colour;
  } kWaves[] = {
      {0.55, 7, 90, 1, WithAlpha(kViolet, 0.65)},
      {0.68, 6, 70, -1, WithAlpha(kBlue, 0.7)},
      {0.8, 5, 55, 2, WithAlpha(kCyan, 0.6)},
  };
  for (const auto& wave : kWaves) {
    cairo_move_to(cr, x, y + h);
    // The step of 2 divides the 140 px width evenly, so the last sample falls on the right edge
    // and the wave meets the closing line there.
    for (double u = 0; u <= w; u += 2) {
      double v = wave.base * h + wave.amp * std::sin(kTau * (u / wave.wavelength + wave.speed * p));
      cairo_line_to(cr, x + u, y + v);
    }
    cairo_line_to(cr, x + w, y + h);
    cairo_close_path(cr);
    SetSource(cr, wave.colour);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  // The frame lies 1 px outside the screen, so it is stroked after the restore; inside the clip it
  // would be cut away.
  RoundedRect(cr, x - 1, y - 1, w + 2, h + 2, 7);
  Stroke(cr, 2, WithAlpha(kWhite, 0.55));
  cairo_move_to(cr, x + w / 2 - 8, y + h + 1);
  cairo_line_to(cr, x + w / 2 - 11, y + h + 12);
  cairo_line_to(cr, x + w / 2 + 11, y + h + 12);
  cairo_line_to(cr, x + w / 2 + 8, y + h + 1);
  SetSource(cr, WithAlpha(kWhite, 0.4));
  cairo_fill(cr);

  // The click: a ripple grows and fades under the pointer, which dips as it presses.
  const double px = x + w * 0.72;
  const double py = y + h * 0.42;
  Circle(cr, px, py, 3 + 16 * EaseOutCubic(p));
  // The ripple's opacity reaches zero as the phase nears 1, so its return to the small starting
  // radius does not show as a ring snapping shut.
  Stroke(cr, 2, WithAlpha(kWhite, 0.8 * (1 - p)));
  // A half sine is zero at both ends of the ramp, so the pointer dips and comes back to rest
  // without a jump.
  double press = 1.5 * std::sin(M_PI * Ramp(p, 0, 0.3));
  cairo_move_to(cr, px, py + press);
  cairo_line_to(cr, px, py + 17 + press);
  cairo_line_to(cr, px + 4.5, py + 13 + press);
  cairo_line_to(cr, px + 8, py + 20 + press);
  cairo_line_to(cr, px + 10.5, py + 19 + press);
  cairo_line_to(cr, px + 7, py + 12 + press);
  cairo_line_to(cr, px + 12.5, py + 12 + press);
  cairo_close_path(cr);
  SetSource(cr, kWhite);
  cairo_fill_preserve(cr);
  Stroke(cr, 1, WithAlpha(kNight, 0.6));
}

void PaintSlideCollection(cairo_t* cr, const Frame& f) {
  // A fan of cards opening and closing, the front one with a play mark, sparkles around.
  const double p = f.Phase();
  const double cx = f.width / 2;
  const double pivot = 210;
  // The outer cards swing between 0.16 and 0.36 radians from upright.
  const double spread = 0.26 + 0.1 * std::sin(kTau * p);
  Glow(cr, cx, 150, 95, WithAlpha(kPink, 0.2));
  const Rgba kColours[3][2] = {
      {Hex(0x45D4FF), Hex(0x4B7BFF)},
      {Hex(0xFF5FA8), Hex(0x8A5CFF)},
      {Hex(0x8A5CFF), Hex(0x4B7BFF)},
  };
  const double kAngles[3] = {-1, 1, 0};  // the middle card last, on top
  for (int i = 0; i < 3; ++i) {
    cairo_save(cr);
    // The origin moves to a pivot below the cards, so they turn like a hand of cards about one
    // point; each card spans 14 to 104 px above it.
    cairo_translate(cr, cx, pivot);
    cairo_rotate(cr, kAngles[i] * spread);
    // The front card gets no sun, since the play mark is drawn on it.
    Card(cr, -34, -104, 68, 90, kColours[i][0], kColours[i][1], i != 2);
    cairo_restore(cr);
  }
  // Drawn without a rotation, which fits only because the front card's angle is 0; tilting that
  // card would leave the mark behind.
  cairo_move_to(cr, cx - 8, pivot - 72);
  cairo_line_to(cr, cx + 12, pivot - 60);
  cairo_line_to(cr, cx - 8, pivot - 48);
  cairo_close_path(cr);
  SetSource(cr, WithAlpha(kWhite, 0.95));
  cairo_fill(cr);

  const double kSpots[5][2] = {{92, 110}, {250, 100}, {262, 168}, {80, 178}, {212, 86}};
  for (int j = 0; j < 5; ++j) {
    // The sparkles peak a fifth of a loop apart. The negative half of the sine is cut to 0, so
    // each rests at size 3 for half the loop and grows to 7 at its peak.
    double s = std::sin(kTau * (p + j / 5.0));
    Sparkle(cr, kSpots[j][0], kSpots[j][1], 3 + 4 * std::max(0.0, s),
            WithAlpha(kWhite, 0.3 + 0.6 * std::max(0.0, s)));
  }
}

void PaintFinishedAnimation(cairo_t* cr, const Frame& f) {
  // Played once: a ring draws itself, fills, a tick writes itself with a burst, then the mark
  // breathes under a slowly turning dashed halo.
  const double t = double(f.index) / (f.count - 1);
  const double cx = f.width / 2;
  const double cy = 138;
  const double r = 40;

  // The stages overlap on purpose of flow: the fill starts at 0.25 before the ring closes at 0.3,
  // and the tick starts at 0.32 before the fill is complete at 0.42.
  double ring = EaseOutCubic(Ramp(t, 0, 0.3));
  double fill = SmoothStep(Ramp(t, 0.25, 0.42));
  double tick = EaseOutCubic(Ramp(t, 0.32, 0.55));
  double burst = Ramp(t, 0.38, 0.78);
  double settle = Ramp(t, 0.5, 1);

  // One and a half cycles, so breathe is 1 at the end and the animation stops on the fullest glow.
  double breathe = settle > 0 ? 0.5 - 0.5 * std::cos(kTau * 1.5 * settle) : 0;
  Glow(cr, cx, cy, r + 30 + 10 * breathe, WithAlpha(kViolet, 0.15 + 0.35 * fill + 0.1 * breathe));

  if (settle > 0) {
    // The save also covers the dash pattern, which Stroke does not reset; without the restore the
    // tick and the burst ring would come out dashed.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Turns by frame number and not by t, so the step is 0.06 radians per frame whatever the
    // length of the strip.
    cairo_rotate(cr, f.index * 0.06);
    const double dashes[] = {6, 8};
    cairo_set_dash(cr, dashes, 2, 0);
    Circle(cr, 0, 0, r + 13);
    Stroke(cr, 1.5, WithAlpha(kWhite, 0.3 * SmoothStep(settle * 4)));
    cairo_restore(cr);
  }

  if (fill > 0) {
    Circle(cr, cx, cy, r * (0.6 + 0.4 * fill));
    FillLinear(cr, cx - r, cy - r, WithAlpha(kViolet, fill), cx + r, cy + r,
               WithAlpha(kBlue, fill));
  }
  const double start = -M_PI / 2;
  const double end = start + kTau * ring;
  if (ring > 0) {
    cairo_arc(cr, cx, cy, r, start, end);
    cairo_pattern_t* sweep = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    AddStop(sweep, 0, kCyan);
    AddStop(sweep, 1, Mix(kViolet, kWhite, 0.3));
    cairo_set_source(cr, sweep);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_pattern_destroy(sweep);
  }
  if (ring < 1) {
    // The bright head of the ring as it draws (already there in the first frame).
    double hx = cx + r * std::cos(end);
    double hy = cy + r * std::sin(end);
    Glow(cr, hx, hy, 12, WithAlpha(kCyan, 0.8));
    Circle(cr, hx, hy, 2.5);
    SetSource(cr, kWhite);
    cairo_fill(cr);
  }

  if (tick > 0) {
    const double ax = cx - 17, ay = cy + 1;
    const double bx = cx - 5, by = cy + 13;
    const double qx = cx + 18, qy = cy - 12;
    // The tick is drawn by length so that the pen keeps its pace round the corner. The two legs
    // are about 17 and 34 px; at tick = 0.5 the length is 25.5, so the short leg is complete and u
    // = 0.25 of the long one is drawn.
    const double first = std::hypot(bx - ax, by - ay);
    const double second = std::hypot(qx - bx, qy - by);
    double length = tick * (first + second);
    cairo_move_to(cr, ax, ay);
    if (length <= first) {
      cairo_line_to(cr, ax + (bx - ax) * length / first, ay + (by - ay) * length / first);
    } else {
      double u = (length - first) / second;
      cairo_line_to(cr, bx, by);
      cairo_line_to(cr, bx + (qx - bx) * u, by + (qy - by) * u);
    }
    Stroke(cr, 5.5, kWhite);
  }

  // Both ends are left out: at 0 the ring and sparks would show at nearly full strength before
  // their time, and at 1 they are fully transparent.
  if (burst > 0 && burst < 1) {
    double out = EaseOutCubic(burst);
    Circle(cr, cx, cy, r + 6 + 44 * out);
    Stroke(cr, 2, WithAlpha(kWhite, 0.5 * (1 - burst)));
    const Rgba kColours[] = {kCyan, kPink, Hex(0xFFD166), kWhite};
    for (int j = 0; j < 14; ++j) {
      double a = kTau * j / 14 + 0.12;
      // Odd sparks fly 40 px and even ones 52, so the 14 sparks spread into two staggered circles.
      double d = r + 8 + (j % 2 ? 40 : 52) * out;
      double size = 2.8 * (1 - 0.5 * burst);
      Circle(cr, cx + d * std::cos(a), cy + d * std::sin(a), size);
      SetSource(cr, WithAlpha(kColours[j % 4], 0.95 * (1 - burst)));
      cairo_fill(cr);
    }
  }
}

}  // namespace kivelo::artwork
