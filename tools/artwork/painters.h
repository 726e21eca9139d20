// The painters of the artwork generator, one per image (see image_table.cpp for sizes).
#pragma once

#include "tools/artwork/image_table.h"

namespace kivelo::artwork {

// Backgrounds and panels (paint_backgrounds.cpp).
void PaintMainBackground(cairo_t* cr, const Frame& f);
void PaintFloatBackground(cairo_t* cr, const Frame& f);
void PaintCustomBackground(cairo_t* cr, const Frame& f);
void PaintModuleListBackground(cairo_t* cr, const Frame& f);
void PaintModuleRow(cairo_t* cr, const Frame& f);
void PaintModuleRowSelected(cairo_t* cr, const Frame& f);
void PaintModuleIconBackground(cairo_t* cr, const Frame& f);
void PaintMessageBoxBackground(cairo_t* cr, const Frame& f);
void PaintFinishedPageBackground(cairo_t* cr, const Frame& f);
void PaintCaptionLogo(cairo_t* cr, const Frame& f);

// Buttons, check boxes and small controls (paint_controls.cpp).
void PaintBasicButton(cairo_t* cr, const Frame& f);
void PaintOkButton(cairo_t* cr, const Frame& f);
void PaintContinueButton(cairo_t* cr, const Frame& f);
void PaintQuitButton(cairo_t* cr, const Frame& f);
void PaintCustomButton(cairo_t* cr, const Frame& f);
void PaintMinButton(cairo_t* cr, const Frame& f);
void PaintCloseButton(cairo_t* cr, const Frame& f);
void PaintFileButton(cairo_t* cr, const Frame& f);
void PaintDownButton(cairo_t* cr, const Frame& f);
void PaintBackButton(cairo_t* cr, const Frame& f);
void PaintCheck24(cairo_t* cr, const Frame& f);
void PaintCheck15(cairo_t* cr, const Frame& f);
void PaintScrollBar(cairo_t* cr, const Frame& f);
void PaintProgressBack(cairo_t* cr, const Frame& f);
void PaintProgressFore(cairo_t* cr, const Frame& f);
void PaintWarningIcon(cairo_t* cr, const Frame& f);

// Full-window animations (paint_animations.cpp).
void PaintRequestAnimation(cairo_t* cr, const Frame& f);
void PaintSlideStore(cairo_t* cr, const Frame& f);
void PaintSlideDownload(cairo_t* cr, const Frame& f);
void PaintSlideInteractive(cairo_t* cr, const Frame& f);
void PaintSlideCollection(cairo_t* cr, const Frame& f);
void PaintFinishedAnimation(cairo_t* cr, const Frame& f);

// The logo mark (a rounded square with a small landscape), at (x, y) with side `size`.
void PaintLogoMark(cairo_t* cr, double x, double y, double size);

}  // namespace kivelo::artwork
