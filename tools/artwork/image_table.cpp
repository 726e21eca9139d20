#include "tools/artwork/image_table.h"

#include "tools/artwork/painters.h"

namespace kivelo::artwork {

const std::vector<ImageSpec>& Images() {
  // Sizes and frame counts are those the skins declare; the shown size is where the layouts
  // place the skin (half the pixel size for the images drawn at double resolution).
  static const std::vector<ImageSpec> kImages = {
      {"png_main_bk_png", 680, 840, 1, 340, 420, PaintMainBackground},
      {"png_btn_file_png", 120, 42, 3, 20, 20, PaintFileButton},
      {"png_btn_down_png", 78, 22, 3, 13, 13, PaintDownButton},
      {"png_check_24_png", 192, 24, 8, 24, 24, PaintCheck24},
      {"png_check_15_png", 120, 15, 8, 15, 15, PaintCheck15},
      {"png_btn_custom_png", 306, 26, 3, 51, 13, PaintCustomButton},
      {"png_scorll_png", 9, 43, 3, 3, 43, PaintScrollBar},
      {"png_progress_bk_png", 254, 3, 1, 254, 3, PaintProgressBack},
      {"png_progress_fore_png", 166, 3, 1, 166, 3, PaintProgressFore},
      {"png_custom_bk_png", 340, 100, 1, 340, 100, PaintCustomBackground},
      {"png_animate_request_png", 39100, 420, 115, 340, 420, PaintRequestAnimation},
      {"png_caption_logo_png", 128, 24, 1, 128, 24, PaintCaptionLogo},
      {"png_main_bk_float_png", 340, 260, 1, 340, 200, PaintFloatBackground},
      {"png_module_bk_png", 300, 70, 1, 300, 70, PaintModuleRow},
      {"png_animate_install1_png", 3400, 420, 10, 340, 420, PaintSlideStore},
      {"png_animate_install2_png", 2720, 420, 8, 340, 420, PaintSlideDownload},
      {"png_animate_install3_png", 3400, 420, 10, 340, 420, PaintSlideInteractive},
      {"png_animate_install4_png", 3060, 420, 9, 340, 420, PaintSlideCollection},
      {"png_module_list_bk_png", 300, 278, 1, 300, 278, PaintModuleListBackground},
      {"png_btn_min_png", 180, 60, 3, 30, 30, PaintMinButton},
      {"png_btn_close_png", 180, 60, 3, 30, 30, PaintCloseButton},
      {"png_module_bk_selected_png", 600, 140, 1, 300, 70, PaintModuleRowSelected},
      {"png_animate_install_finished_png", 22780, 420, 67, 340, 420, PaintFinishedAnimation},
      {"png_page_install_finished_bk_png", 682, 396, 1, 340, 200, PaintFinishedPageBackground},
      // Three frames of 213 px: the box shows the first one stretched to 320x150.
      {"png_messagebox_bk_png", 640, 300, 3, 320, 150, PaintMessageBoxBackground},
      {"png_msgbox_btn_ok_png", 660, 60, 3, 110, 30, PaintContinueButton},
      {"png_msgbox_btn_cancle_png", 660, 60, 3, 110, 30, PaintQuitButton},
      {"png_icon_warning_png", 28, 24, 1, 28, 24, PaintWarningIcon},
      {"png_btn_back_png", 111, 12, 3, 37, 12, PaintBackButton},
      {"png_btn_ok_png", 330, 30, 3, 110, 30, PaintOkButton},
      {"png_module_icon_bk_png", 60, 60, 1, 60, 60, PaintModuleIconBackground},
      {"png_btn_basic_png", 640, 40, 4, 160, 40, PaintBasicButton},
  };
  return kImages;
}

void PaintIcon(cairo_t* cr, double size) { PaintLogoMark(cr, 0, 0, size); }

}  // namespace kivelo::artwork
