// The looks of every page and of both message boxes: headless renders compared with the
// reference pictures in tests/ui/reference, pixel by pixel within a small tolerance, so a
// change of looks nobody meant fails here. Animations are drawn at a fixed frame and the texts
// that vary with the machine (paths, versions) are fixed.
//
// An intended change: run with KIVELO_UPDATE_LOOKS=1 to write the references anew, look at
// them, and commit them with the change.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ui/pages_fixture.h"
#include "toolkit/animate_image.h"
#include "toolkit/canvas.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"
#include "ui/directory_pages.h"
#include "ui/msg_box.h"
#include "ui/test_adapter_flex.h"

namespace kivelo {
namespace {

using toolkit::AnimateImage;
using toolkit::Bitmap;
using toolkit::UiWindow;

// Largest difference allowed in any channel of any pixel (premultiplied, 0-255): room for
// rounding in the scalers, far below what a moved, recoloured or missing element makes.
constexpr int kTolerance = 12;

bool Updating() {
  const char* value = std::getenv("KIVELO_UPDATE_LOOKS");
  return value && *value && std::string(value) != "0";
}

// Compares `window`'s render at the device `scale` with the reference `name`.png (or writes it
// when updating). On a difference the render is written beside the test for a look.
void ExpectRenderLooksLike(const UiWindow& window, const std::string& name, double scale) {
  SCOPED_TRACE(name);
  const std::string reference = std::string(KIVELO_LOOK_REFERENCE_DIR) + "/" + name + ".png";
  const Bitmap actual = window.RenderToBitmap(scale);
  ASSERT_FALSE(actual.empty());
  ASSERT_EQ(actual.width, static_cast<int>(window.size().width * scale));
  std::string error;
  if (Updating()) {
    ASSERT_TRUE(toolkit::WritePng(actual, reference, &error)) << error;
    return;
  }
  std::shared_ptr<cairo_surface_t> expected(cairo_image_surface_create_from_png(reference.c_str()),
                                            cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(expected.get()), CAIRO_STATUS_SUCCESS)
      << reference << " is missing: run with KIVELO_UPDATE_LOOKS=1 to make it";
  const int width = actual.width;
  const int height = actual.height;
  ASSERT_EQ(cairo_image_surface_get_width(expected.get()), width);
  ASSERT_EQ(cairo_image_surface_get_height(expected.get()), height);
  // PNGs load as ARGB32 when they have alpha, RGB24 otherwise: compare the alpha only when both
  // carry one.
  const bool alpha = cairo_image_surface_get_format(expected.get()) == CAIRO_FORMAT_ARGB32;
  int off = 0, worst = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < height; ++y) {
    const uint32_t* a = &actual.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
    const auto* e =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(expected.get()) +
                                          y * cairo_image_surface_get_stride(expected.get()));
    for (int x = 0; x < width; ++x) {
      int diff = 0;
      for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
        diff = std::max(diff, std::abs(int((a[x] >> shift) & 0xff) - int((e[x] >> shift) & 0xff)));
      }
      if (diff <= kTolerance) continue;
      if (off++ == 0) first_x = x, first_y = y;
      worst = std::max(worst, diff);
    }
  }
  if (off == 0) return;
  const std::string seen = std::filesystem::absolute(name + ".actual.png").string();
  toolkit::WritePng(actual, seen, &error);
  ADD_FAILURE() << off << " pixels differ from " << reference << " (first at " << first_x << ","
                << first_y << ", by up to " << worst << "); the render is in " << seen
                << "; if the change is meant, run with KIVELO_UPDATE_LOOKS=1";
}

// The window at 100 % (`name`.png) and at 200 % (`name`@2x.png: the same layout in twice the
// pixels, the images from their double copies).
void ExpectLooksLike(const UiWindow& window, const std::string& name) {
  ExpectRenderLooksLike(window, name, 1);
  ExpectRenderLooksLike(window, name + "@2x", 2);
}

// `bitmap` enlarged to twice its size as a screen at 200 % enlarges a 100 % window (bilinear).
Bitmap Enlarged(const Bitmap& bitmap) {
  std::shared_ptr<cairo_surface_t> from(
      cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())),
          CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4),
      cairo_surface_destroy);
  Bitmap out;
  out.width = 2 * bitmap.width;
  out.height = 2 * bitmap.height;
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  std::shared_ptr<cairo_surface_t> to(
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.pixels.data()),
                                          CAIRO_FORMAT_ARGB32, out.width, out.height,
                                          out.width * 4),
      cairo_surface_destroy);
  cairo_t* cr = cairo_create(to.get());
  cairo_scale(cr, 2, 2);
  cairo_set_source_surface(cr, from.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(to.get());
  return out;
}

// How sharp the edges inside `area` are: the sum of the squared steps between horizontal and
// vertical neighbours (each channel). An edge spread over two pixels has half the steps, a
// quarter of the squares each, so an enlarged picture scores about half of a sharp one.
double EdgeEnergy(const Bitmap& bitmap, const toolkit::Rect& area) {
  auto at = [&](int x, int y) {
    return bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) +
                         static_cast<size_t>(x)];
  };
  double energy = 0;
  for (int y = area.top; y + 1 < area.bottom; ++y) {
    for (int x = area.left; x + 1 < area.right; ++x) {
      for (uint32_t next : {at(x + 1, y), at(x, y + 1)}) {
        for (int shift = 0; shift < 32; shift += 8) {
          const double step = int((at(x, y) >> shift) & 0xff) - int((next >> shift) & 0xff);
          energy += step * step;
        }
      }
    }
  }
  return energy;
}

class LookTest : public test::PagesTest {
 protected:
  AnimateImage* Animation(const char* name) {
    auto* animation = window_->FindByName<AnimateImage>(name);
    EXPECT_NE(animation, nullptr) << name;
    return animation;
  }
  // Shows `name` stopped at `frame` (or hides it with -1).
  void Freeze(const char* name, int frame) {
    AnimateImage* animation = Animation(name);
    if (!animation) return;
    animation->Stop();
    animation->SetVisible(frame >= 0);
    if (frame >= 0) animation->SetFrame(frame);
  }
  void SetText(const char* name, const std::u16string& text) {
    toolkit::Element* element = window_->FindByName(name);
    ASSERT_NE(element, nullptr) << name;
    element->SetText(text);
  }
};

TEST_F(LookTest, EveryPageLooksAsItsReference) {
  Freeze("animate_request_install_menifest", 12);
  ExpectLooksLike(*window_, "waiting");
  // At 150 % (`name`@1.5x.png) from the 1.5x copies: an animation, the backgrounds, the logo.
  ExpectRenderLooksLike(*window_, "waiting@1.5x", 1.5);

  ASSERT_NO_FATAL_FAILURE(LoadCatalogue());
  service().SetModuleSelected(u"GameCenter", true);
  Freeze("animate_request_install_menifest", -1);
  ASSERT_TRUE(FillComponentList(*window_, service()));
  DirectoryPages pages(*window_, service(), [](std::u16string_view) { return std::u16string(); });
  pages.SetStartValues();
  // The paths name the user who runs the test: fixed ones in their place.
  window_->FindById(1000)->SetText(u"C:\\users\\demo\\AppData\\Roaming\\Kivelo");
  SetText("edit_bizhidir", u"D:\\KiveloResource");
  SetText("edit_gamedir", u"C:\\users\\demo\\AppData\\Roaming\\KiveloGame");
  ASSERT_NO_FATAL_FAILURE(ShowPage("tab_main", 1));
  ExpectLooksLike(*window_, "components");
  // The small images whose 1.5x frames are rounded: check boxes, the scroll bar, buttons.
  ExpectRenderLooksLike(*window_, "components@1.5x", 1.5);
  ASSERT_NO_FATAL_FAILURE(ShowPage("tab_config", 1));
  ExpectLooksLike(*window_, "custom_panel");

  ASSERT_NO_FATAL_FAILURE(ShowPage("tab_main", 2));
  ASSERT_TRUE(window_->FindByName("edit_gamedir")->IsVisibleInTree()) << "one resource row";
  ExpectLooksLike(*window_, "resources");

  // The progress page as the installation shows it: the close button gone, the first slide.
  ASSERT_NO_FATAL_FAILURE(ShowPage("tab_main", 3));
  window_->FindByName("btn_close")->SetVisible(false);
  window_->FindByName("btn_min")->SetAttribute("pos", "-30,0");
  Freeze("animate_install1", 20);
  window_->FindByName<toolkit::Progress>("progress")->SetValue(42);
  SetText("text_percent", u"42%");
  SetText("text_installing", u"正在下载文件...");
  ExpectLooksLike(*window_, "progress");

  ASSERT_NO_FATAL_FAILURE(ShowPage("tab_main", 4));
  Freeze("animate_install1", -1);
  window_->FindByName("btn_close")->SetVisible(true);
  window_->FindByName("btn_min")->SetAttribute("pos", "-60,0");
  Freeze("animate_install_finished", 40);
  SetText("text_main_version", u"v2.0.0.0");
  ExpectLooksLike(*window_, "completion");
}

// At 200 % images are drawn from their double copies: where an image has an edge the render
// steps across it within a device pixel, where the 100 % window enlarged (what a scaled screen
// showed of images before) spreads it over two. The caption's logo (an image with a mark and
// words drawn into it) is measured on the waiting page.
TEST_F(LookTest, ImagesAtDoubleScaleHaveCrispEdges) {
  Freeze("animate_request_install_menifest", -1);
  const Bitmap sharp = window_->RenderToBitmap(2);
  const Bitmap enlarged = Enlarged(window_->RenderToBitmap(1));
  ASSERT_EQ(sharp.width, enlarged.width);
  ASSERT_EQ(sharp.height, enlarged.height);
  const toolkit::Rect logo{20, 20, 276, 68};  // the img at 10,10 of 128x24, at 200 %
  int differing = 0;
  for (int y = logo.top; y < logo.bottom; ++y) {
    for (int x = logo.left; x < logo.right; ++x) {
      const size_t i =
          static_cast<size_t>(y) * static_cast<size_t>(sharp.width) + static_cast<size_t>(x);
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((sharp.pixels[i] >> shift) & 0xff) -
                     int((enlarged.pixels[i] >> shift) & 0xff)) > kTolerance) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_GT(differing, logo.width() * logo.height() / 20) << "the 200 % logo is the 1x enlarged";
  const double sharp_energy = EdgeEnergy(sharp, logo);
  const double enlarged_energy = EdgeEnergy(enlarged, logo);
  EXPECT_GT(sharp_energy, 1.5 * enlarged_energy)
      << "edge energy " << sharp_energy << " at 200 % against " << enlarged_energy
      << " enlarged: the logo is smeared";
}

TEST_F(LookTest, MessageBoxesLookAsTheirReferences) {
  for (auto [mode, name, message] :
       {std::tuple{kMsgBoxNotice, "notice", u"安装程序已经启动！"},
        std::tuple{kMsgBoxQuestion, "question", u"正在安装中，确定要退出吗？"}}) {
    std::string error;
    std::unique_ptr<UiWindow> box_window =
        UiWindow::Load(*context_, "LAYOUT:xml_messagebox", &error);
    ASSERT_TRUE(box_window) << error;
    CMsgBox box(nullptr, u"提示", message, mode);
    box.Attach(*box_window, [] {});
    ExpectLooksLike(*box_window, std::string("msgbox_") + name);
  }
}

}  // namespace
}  // namespace kivelo
