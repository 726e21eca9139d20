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

#define KIVELO_UI_IMAGE(...)
#define KIVELO_UI_ICON_SIZES(...) __VA_ARGS__
inline constexpr int kUiIconSizes[] = {
#include "ui/ui_images.def"
};
#undef KIVELO_UI_IMAGE
#undef KIVELO_UI_ICON_SIZES

}  // namespace kivelo
