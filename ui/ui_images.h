// The images the skins name and the icon sizes, from the one list in ui/ui_images.def, for
// code that reads them (the tests); the artwork generator reads the list itself.
#pragma once

namespace kivelo {

struct UiImage {
  const char* name;  // the skin's name; the file is image/<name>.png
  int width;         // pixels of the whole strip
  int height;
  int frames;       // side by side, each floor(width / frames) wide
  int shown_width;  // layout pixels one frame is drawn at in the windows
  int shown_height;
};

#define KIVELO_UI_IMAGE(name, width, height, frames, shown_width, shown_height, painter) \
  UiImage{#name, width, height, frames, shown_width, shown_height},
#define KIVELO_UI_ICON_SIZES(...)
inline constexpr UiImage kUiImages[] = {
#include "ui/ui_images.def"
};
#undef KIVELO_UI_IMAGE
#undef KIVELO_UI_ICON_SIZES

// Whether the artwork also holds image/<name>@1.5x.png and image/<name>@2x.png, the same
// picture at 1.5 and twice the pixels: every image not already drawn at (within 5 % of) twice
// the size it is shown at (the generator's rule, tools/artwork/strip_writer.h).
constexpr bool HasDoubleScale(const UiImage& e) {
  return 10 * (e.width / e.frames) < 19 * e.shown_width || 10 * e.height < 19 * e.shown_height;
}

#define KIVELO_UI_IMAGE(...)
#define KIVELO_UI_ICON_SIZES(...) __VA_ARGS__
inline constexpr int kUiIconSizes[] = {
#include "ui/ui_images.def"
};
#undef KIVELO_UI_IMAGE
#undef KIVELO_UI_ICON_SIZES

}  // namespace kivelo
