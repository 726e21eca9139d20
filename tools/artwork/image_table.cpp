/*
 * Builds two tables out of one list file by including it twice, each time with the macro that is
 * not wanted defined as empty. Each vector is filled on the first call and then shared, so callers
 * get the same reference.
 */
#include "tools/artwork/image_table.h"

#include "tools/artwork/painters.h"

namespace kivelo::artwork {

const std::vector<ImageSpec>& Images() {
  static const std::vector<ImageSpec> kImages = {
#define KIVELO_UI_IMAGE(name, width, height, frames, shown_width, shown_height, painter) \
  {#name, width, height, frames, shown_width, shown_height, painter},
#define KIVELO_UI_ICON_SIZES(...)
#include "ui/ui_images.def"
#undef KIVELO_UI_IMAGE
#undef KIVELO_UI_ICON_SIZES
  };
  return kImages;
}

const std::vector<int>& IconSizes() {
  static const std::vector<int> kSizes = {
#define KIVELO_UI_IMAGE(...)
#define KIVELO_UI_ICON_SIZES(...) __VA_ARGS__
#include "ui/ui_images.def"
#undef KIVELO_UI_IMAGE
#undef KIVELO_UI_ICON_SIZES
  };
  return kSizes;
}

void PaintIcon(cairo_t* cr, double size) { PaintLogoMark(cr, 0, 0, size); }

}  // namespace kivelo::artwork
