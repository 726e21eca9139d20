// Buttons, check boxes and the small controls. Frames follow the skins' state order: normal,
// hover, pressed and, for four states, disabled.
#include <cmath>

#include "tools/artwork/drawing.h"
#include "tools/artwork/painters.h"

namespace kivelo::artwork {
namespace {

// The values are the frame positions in a strip, since StateOf casts the index directly;
// reordering them would change which picture each state gets.
enum class State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// The remainder folds longer strips back onto the four states. A strip of three frames never
// yields kDisabled.
State StateOf(const Frame& f) { return State(f.index % 4); }

// Opacity of a white glyph in each state.
double GlyphAlpha(State s) {
  switch (s) {
    case State::kHover:
      return 1.0;
    case State::kPressed:
      return 0.8;
    case State::kDisabled:
      return 0.3;
    case State::kNormal:
      // The normal state leaves the switch and takes the value returned below it.
      break;
  }
  return 0.7;
}

constexpr Rgba kBlack = Hex(0x000000);

// The filled violet-to-blue pill of the confirming buttons.
void PrimaryFace(cairo_t* cr, double w, double h, State s) {
  const double r = h / 2;
  // The disabled face is a flat translucent pill with no gradient or sheen, so it is finished
  // here.
  if (s == State::kDisabled) {
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r - 0.5);
    SetSource(cr, WithAlpha(kWhite, 0.12));
    cairo_fill_preserve(cr);
    SetSource(cr, WithAlpha(kWhite, 0.14));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return;
  }
  Rgba left = kViolet;
  Rgba right = kBlue;
  if (s == State::kHover) {
    left = Mix(left, kWhite, 0.18);
    right = Mix(right, kWhite, 0.18);
  } else if (s == State::kPressed) {
    left = Mix(left, kBlack, 0.2);
    right = Mix(right, kBlack, 0.2);
  }
  // The coloured face covers the full frame, while the border further down is inset by half a
  // pixel so that its 1 px line stays inside.
  RoundedRect(cr, 0, 0, w, h, r);
  FillLinear(cr, 0, 0, left, w, 0, right);
  // A sheen on the upper half (none when pressed: the face looks pushed in).
  if (s != State::kPressed) {
    RoundedRect(cr, 0, 0, w, h, r);
    // The white fades out at 60% of the height and is transparent from there down.
    FillLinear(cr, 0, 0, WithAlpha(kWhite, 0.22), 0, h * 0.6, WithAlpha(kWhite, 0));
  }
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r - 0.5);
  SetSource(cr, WithAlpha(kWhite, s == State::kPressed ? 0.08 : 0.2));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The outlined pill of the quitting button.
void SecondaryFace(cairo_t* cr, double w, double h, State s) {
  // Only hover and pressed have their own values; any other state, disabled included, is drawn as
  // normal.
  double fill = s == State::kHover ? 0.16 : s == State::kPressed ? 0.05 : 0.08;
  double line = s == State::kHover ? 0.75 : s == State::kPressed ? 0.35 : 0.45;
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
  SetSource(cr, WithAlpha(kWhite, fill));
  cairo_fill_preserve(cr);
  SetSource(cr, WithAlpha(kWhite, line));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Writes the caption over a face painted just before from the same frame. When pressed, the text
// drops half a pixel and dims to 0.9, so it moves with the face.
void FaceText(cairo_t* cr, const Frame& f, const char* text) {
  State s = StateOf(f);
  double dy = s == State::kPressed ? 0.5 : 0;
  CentredText(cr, text, {14, false, WithAlpha(kWhite, s == State::kPressed ? 0.9 : 1)}, f.width / 2,
              f.height / 2 + dy);
}

// A round hover backdrop behind a glyph button.
void Backdrop(cairo_t* cr, double cx, double cy, double r, State s, Rgba hover, Rgba pressed) {
  // Normal and disabled buttons show the bare glyph with nothing behind it.
  if (s != State::kHover && s != State::kPressed) return;
  Circle(cr, cx, cy, r);
  SetSource(cr, s == State::kHover ? hover : pressed);
  cairo_fill(cr);
}

// Strokes the path built by the caller. Callers draw the backdrop first and build the glyph's path
// after it, since filling the backdrop uses up the current path.
void GlyphStroke(cairo_t* cr, double width, double alpha) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetSource(cr, WithAlpha(kWhite, alpha));
  cairo_stroke(cr);
}

// A check box of side `box` centred in the frame. Frames 0-3: unticked normal, hover, pressed,
// disabled; 4-7 the same ticked. `dim_disabled` false draws the disabled frames like the
// normal ones (for boxes the program disables only to route clicks to their row).
void PaintCheck(cairo_t* cr, const Frame& f, double box, double radius, bool dim_disabled) {
  State s = State(f.index % 4);
  const bool ticked = f.index >= 4;
  // Remapped before any colour is chosen, so everything below follows. With dim_disabled false,
  // frame 7 becomes a ticked box in the normal state.
  if (s == State::kDisabled && !dim_disabled) s = State::kNormal;
  const double x = (f.width - box) / 2;
  const double y = (f.height - box) / 2;
  // The 16 px box gets a 1.2 px line and the 11 px box a 1 px line.
  const double line = box >= 16 ? 1.2 : 1.0;

  if (!ticked) {
    double fill = s == State::kHover ? 0.12 : s == State::kPressed ? 0.2 : 0.06;
    double edge = s == State::kHover ? 0.85 : s == State::kPressed ? 0.7 : 0.55;
    if (s == State::kDisabled) fill = 0.03, edge = 0.22;
    // Inset by half the line width, so the outer edge of the stroke matches the size of the ticked
    // box, which is filled without an outline.
    RoundedRect(cr, x + line / 2, y + line / 2, box - line, box - line, radius);
    SetSource(cr, WithAlpha(kWhite, fill));
    cairo_fill_preserve(cr);
    SetSource(cr, WithAlpha(kWhite, edge));
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
    return;
  }
  RoundedRect(cr, x, y, box, box, radius);
  if (s == State::kDisabled) {
    SetSource(cr, WithAlpha(kWhite, 0.2));
    cairo_fill(cr);
  } else {
    // The sign picks the direction: positive mixes towards white, negative towards black, with the
    // magnitude as the amount. Pressed is -0.2, a fifth of the way to black.
    double towards = s == State::kHover ? 0.18 : s == State::kPressed ? -0.2 : 0;
    Rgba a = towards >= 0 ? Mix(kViolet, kWhite, towards) : Mix(kViolet, kBlack, -towards);
    Rgba b = towards >= 0 ? Mix(kBlue, kWhite, towards) : Mix(kBlue, kBlack, -towards);
    FillLinear(cr, x, y, a, x + box, y + box, b);
  }
  // The tick's corners are fractions of the side, so one shape serves both sizes. In a 16 px box
  // it runs from (4.2, 8.3) through (6.9, 11.0) to (12, 5.4).
  cairo_move_to(cr, x + box * 0.26, y + box * 0.52);
  cairo_line_to(cr, x + box * 0.43, y + box * 0.69);
  cairo_line_to(cr, x + box * 0.75, y + box * 0.34);
  GlyphStroke(cr, line * 1.5, s == State::kDisabled ? 0.6 : 1.0);
}

}  // namespace

void PaintBasicButton(cairo_t* cr, const Frame& f) {
  PrimaryFace(cr, f.width, f.height, StateOf(f));
}

void PaintOkButton(cairo_t* cr, const Frame& f) {
  PrimaryFace(cr, f.width, f.height, StateOf(f));
  FaceText(cr, f, "确定");
}

void PaintContinueButton(cairo_t* cr, const Frame& f) {
  PrimaryFace(cr, f.width, f.height, StateOf(f));
  FaceText(cr, f, "继续安装");
}

void PaintQuitButton(cairo_t* cr, const Frame& f) {
  SecondaryFace(cr, f.width, f.height, StateOf(f));
  FaceText(cr, f, "退出");
}

void PaintCustomButton(cairo_t* cr, const Frame& f) {
  State s = StateOf(f);
  double alpha = s == State::kHover ? 0.95 : s == State::kPressed ? 0.75 : 0.6;
  TextStyle style{12, false, WithAlpha(kWhite, alpha)};
  const char* kWords = "自定义";
  // Measured with the same style it is drawn in, so that words, gap and chevron can be centred
  // together as one group.
  double text_w = TextWidth(cr, kWords, style);
  const double chevron_w = 7;
  const double gap = 3;
  double x = (f.width - text_w - gap - chevron_w) / 2;
  double cy = f.height / 2;
  // CentredText takes the middle of the text, hence the half width added to the group's left edge.
  CentredText(cr, kWords, style, x + text_w / 2, cy);
  // An upward chevron: the settings panel opens in place of this row.
  double cx = x + text_w + gap;
  cairo_move_to(cr, cx, cy + 1.8);
  cairo_line_to(cr, cx + chevron_w / 2, cy - 1.7);
  cairo_line_to(cr, cx + chevron_w, cy + 1.8);
  GlyphStroke(cr, 1.2, alpha);
}

void PaintMinButton(cairo_t* cr, const Frame& f) {
  State s = StateOf(f);
  // Half the width serves as the centre in both directions, so the glyph sits in the middle only
  // when the frame is square.
  const double c = f.width / 2;
  Backdrop(cr, c, c, 11, s, WithAlpha(kWhite, 0.14), WithAlpha(kWhite, 0.07));
  cairo_move_to(cr, c - 5, c);
  cairo_line_to(cr, c + 5, c);
  GlyphStroke(cr, 1.3, GlyphAlpha(s));
}

void PaintCloseButton(cairo_t* cr, const Frame& f) {
  State s = StateOf(f);
  const double c = f.width / 2;
  Backdrop(cr, c, c, 11, s, Hex(0xE8455F, 0.92), Hex(0xC23149, 0.92));
  cairo_move_to(cr, c - 4.3, c - 4.3);
  cairo_line_to(cr, c + 4.3, c + 4.3);
  cairo_move_to(cr, c + 4.3, c - 4.3);
  cairo_line_to(cr, c - 4.3, c + 4.3);
  // Does not use GlyphAlpha: the cross stays fully white when pressed, to stand out against the
  // red disc.
  GlyphStroke(cr, 1.3, s == State::kNormal ? 0.7 : 1.0);
}

void PaintFileButton(cairo_t* cr, const Frame& f) {
  State s = StateOf(f);
  const double c = f.width / 2;
  Backdrop(cr, c, f.height / 2, 9.5, s, WithAlpha(kWhite, 0.14), WithAlpha(kWhite, 0.07));
  // A folder: the tab at the upper left, the front flap across the middle.
  double x0 = c - 6, x1 = c + 6, y0 = f.height / 2 - 4.5, y1 = f.height / 2 + 4.5;
  cairo_move_to(cr, x0, y1);
  cairo_line_to(cr, x0, y0);
  cairo_line_to(cr, x0 + 4, y0);
  cairo_line_to(cr, x0 + 5.5, y0 + 1.5);
  cairo_line_to(cr, x1, y0 + 1.5);
  cairo_line_to(cr, x1, y1);
  cairo_close_path(cr);
  // The flap line joins the outline in a single stroke, so the translucent white does not double
  // up where they meet.
  cairo_move_to(cr, x0, y0 + 3.5);
  cairo_line_to(cr, x1, y0 + 3.5);
  GlyphStroke(cr, 1.1, GlyphAlpha(s));
}

void PaintDownButton(cairo_t* cr, const Frame& f) {
  State s = StateOf(f);
  const double c = f.width / 2;
  const double cy = f.height / 2;
  Backdrop(cr, c, cy, 6.5, s, WithAlpha(kWhite, 0.14), WithAlpha(kWhite, 0.07));
  cairo_move_to(cr, c - 3.2, cy - 1.4);
  cairo_line_to(cr, c, cy + 1.8);
  cairo_line_to(cr, c + 3.2, cy - 1.4);
  GlyphStroke(cr, 1.3, GlyphAlpha(s));
}

void PaintBackButton(cairo_t* cr, const Frame& f) {
  State s = StateOf(f);
  const double cy = f.height / 2;
  // There is no backdrop here; pressing shows as a half-pixel shift to the left, the way the arrow
  // points.
  const double dx = s == State::kPressed ? -0.5 : 0;
  cairo_move_to(cr, 3 + dx, cy);
  cairo_line_to(cr, 22 + dx, cy);
  cairo_move_to(cr, 7.5 + dx, cy - 4.5);
  cairo_line_to(cr, 3 + dx, cy);
  cairo_line_to(cr, 7.5 + dx, cy + 4.5);
  GlyphStroke(cr, 1.3, GlyphAlpha(s));
}

void PaintCheck24(cairo_t* cr, const Frame& f) { PaintCheck(cr, f, 16, 4, false); }

void PaintCheck15(cairo_t* cr, const Frame& f) { PaintCheck(cr, f, 11, 2.5, true); }

void PaintScrollBar(cairo_t* cr, const Frame& f) {
  // Upper half: the thumb; lower half: the rail. Both keep their rounded ends inside the
  // skin's 4 px margin, so stretching leaves them round.
  State s = StateOf(f);
  // Rounded down so that thumb and rail meet on a whole pixel. With an odd height the last row
  // stays empty: 41 gives two halves of 20.
  const double half = std::floor(f.height / 2);
  double thumb = s == State::kHover ? 0.6 : s == State::kPressed ? 0.8 : 0.35;
  RoundedRect(cr, 0, 0, f.width, half, f.width / 2);
  SetSource(cr, WithAlpha(kWhite, thumb));
  cairo_fill(cr);
  RoundedRect(cr, 0, half, f.width, half, f.width / 2);
  SetSource(cr, WithAlpha(kWhite, s == State::kNormal ? 0.06 : 0.1));
  cairo_fill(cr);
}

void PaintProgressBack(cairo_t* cr, const Frame& f) {
  RoundedRect(cr, 0, 0, f.width, f.height, f.height / 2);
  SetSource(cr, WithAlpha(kWhite, 0.14));
  cairo_fill(cr);
}

void PaintProgressFore(cairo_t* cr, const Frame& f) {
  RoundedRect(cr, 0, 0, f.width, f.height, f.height / 2);
  // The gradient spans the whole frame, so cyan is reached only at the right end.
  FillLinear(cr, 0, 0, kViolet, f.width, 0, kCyan);
}

void PaintWarningIcon(cairo_t* cr, const Frame& f) {
  const double w = f.width;
  const double h = f.height;
  cairo_move_to(cr, w / 2, 2);
  cairo_line_to(cr, w - 2, h - 2);
  cairo_line_to(cr, 2, h - 2);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2.5);
  SetSource(cr, kWarning);
  // Fill and stroke share one colour; the stroke with its round joins is what rounds the
  // triangle's corners. It reaches 1.25 px beyond the path, which the 2 px inset leaves room for.
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  // The bar and the dot of the exclamation mark form one path and are filled together.
  RoundedRect(cr, w / 2 - 1.3, h * 0.33, 2.6, h * 0.33, 1.3);
  Circle(cr, w / 2, h * 0.78, 1.45);
  SetSource(cr, kWhite);
  cairo_fill(cr);
}

}  // namespace kivelo::artwork
