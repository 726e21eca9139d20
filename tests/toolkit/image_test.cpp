// Images: animation strips held as frame sequences and decoded frame by frame into a small
// cache, freed when their animation stops, and animation ticks that repaint only where the
// frames paint.
#include "toolkit/image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/animate_image.h"
#include "toolkit/canvas.h"
#include "toolkit/skin.h"

namespace kivelo::toolkit::test {
namespace {

class ImageTest : public InstallerUiTest {
 protected:
  void SetUp() override {
    InstallerUiTest::SetUp();
    if (IsSkipped()) return;
    if (!HaveArtwork()) GTEST_SKIP() << "no generated artwork in this build";
  }
  std::string Bytes(const char* name) {
    std::optional<std::string> bytes = ReadNamedResource(context_->provider(), name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
  }
};

TEST_F(ImageTest, SplittingFindsTheFramesOfASequenceOnly) {
  const std::string request = Bytes("png:png_animate_request_png");
  std::vector<SequenceFrame> frames = SplitFrameSequence(request);
  ASSERT_EQ(frames.size(), 115u);
  for (const SequenceFrame& f : frames) {
    EXPECT_EQ(f.frame_size, (Size{340, 420}));
    EXPECT_TRUE(Rect({0, 0, 340, 420}).Intersect(f.area) == f.area);
    // The frames keep clear of the pages' texts below.
    EXPECT_LE(f.area.bottom, 250);
  }
  struct Case {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"a plain PNG", Bytes("png:png_main_bk_png")},
      {"a cut-off sequence", request.substr(0, request.size() - 7)},
      {"a sequence with trailing bytes", request + "xyz"},
      {"not an image", "GIF89a and so on"},
      {"nothing", ""},
  };
  for (const Case& c : refused) EXPECT_TRUE(SplitFrameSequence(c.bytes).empty()) << c.what;
  // A sequence cut mid-way is no image at all rather than a wrong one; so are a few bytes.
  for (const std::string& bytes : {request.substr(0, request.size() / 2), std::string("tiny")}) {
    std::string error;
    EXPECT_FALSE(Image::Decode(bytes, &error)) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ImageTest, FramesDecodeOnDemandIntoABoundedCache) {
  auto image = context_->LoadImage("png:png_animate_request_png");
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->is_sequence());
  EXPECT_EQ(image->width(), 39100);
  EXPECT_EQ(image->height(), 420);
  // Loading decoded the first frame only.
  EXPECT_EQ(image->decoded_frames(), 1u);

  auto* skin = dynamic_cast<ImageSkin*>(context_->FindSkin("png_animate_request_png"));
  ASSERT_TRUE(skin);
  // A limit of a few frames: the oldest go.
  constexpr size_t kLimit = 400 * 1024;
  image->set_frame_cache_limit(kLimit);
  for (int frame = 0; frame < skin->frame_count(); ++frame) {
    auto drawn = CreateBitmapCanvas({340, 420});
    skin->Draw(*drawn, {0, 0, 340, 420}, frame);
    ASSERT_LE(image->decoded_bytes(), kLimit) << "frame " << frame;
    ASSERT_GE(image->decoded_frames(), 1u);
    if (frame % 23 == 0) {
      // The cropped frame lands where the whole frame has it.
      PixmapPtr whole = image->Part(skin->FrameRect(frame));
      ASSERT_TRUE(whole);
      EXPECT_TRUE(drawn->Pixels().pixels == PixmapPixels(*whole).pixels) << "frame " << frame;
    }
  }
  EXPECT_LT(image->decoded_frames(), 10u);
  // The default limit holds a whole loop of the largest animation: each frame decodes once.
  image->set_frame_cache_limit(Image::kFrameCacheBytes);
  auto drawn = CreateBitmapCanvas({340, 420});
  for (int loop = 0; loop < 2; ++loop) {
    for (int frame = 0; frame < skin->frame_count(); ++frame) {
      skin->Draw(*drawn, {0, 0, 340, 420}, frame);
    }
    EXPECT_EQ(image->decoded_frames(), 115u);
  }
  EXPECT_LE(image->decoded_bytes(), Image::kFrameCacheBytes);
  image->ReleaseDecoded();
  EXPECT_EQ(image->decoded_frames(), 0u);
  EXPECT_EQ(image->decoded_bytes(), 0u);
}

TEST_F(ImageTest, StoppedAnimationKeepsNoFrames) {
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  auto* waiting = window->FindByName<AnimateImage>("animate_request_install_menifest");
  auto image = context_->LoadImage("png:png_animate_request_png");
  ASSERT_TRUE(waiting->playing());
  // Played for a while: a few frames decoded.
  ASSERT_TRUE(RunLoopUntil([&] { return waiting->frame() >= 6; }));
  window->RenderToBitmap();
  EXPECT_GE(image->decoded_frames(), 1u);
  EXPECT_LE(image->decoded_bytes(), Image::kFrameCacheBytes);
  waiting->Stop();
  EXPECT_EQ(image->decoded_frames(), 0u);
  // Started again, it draws as before.
  waiting->SetFrame(0);
  window->RenderToBitmap();
  EXPECT_EQ(image->decoded_frames(), 1u);
}

TEST_F(ImageTest, AnimationTickRepaintsOnlyWhereItsFramesPaint) {
  auto window = Load("LAYOUT:xml_mainwnd");
  ASSERT_TRUE(window);
  window->FindByName<AnimateImage>("animate_request_install_menifest")->Stop();
  std::vector<Rect> damaged;
  window->SetRedrawHandler([&](const Rect& r) { damaged.push_back(r); });
  for (const char* name :
       {"animate_request_install_menifest", "animate_install_finished", "animate_install3"}) {
    SCOPED_TRACE(name);
    auto* animation = window->FindByName<AnimateImage>(name);
    animation->SetVisible(true);
    for (int frame : {0, 5, animation->frame_count() - 1}) {
      animation->SetFrame(frame);
      Bitmap before = window->RenderToBitmap();
      damaged.clear();
      animation->SetFrame(frame + 1);  // the last one wraps to the first
      Bitmap after = window->RenderToBitmap();
      ASSERT_FALSE(damaged.empty());
      int area = 0;
      for (const Rect& r : damaged) area += r.width() * r.height();
      EXPECT_LT(area, 340 * 420 * 3 / 4) << "frame " << frame;
      // Every pixel the tick changed lies in a damaged rectangle.
      int outside = 0;
      for (int y = 0; y < 420; ++y) {
        for (int x = 0; x < 340; ++x) {
          if (before.at(x, y) == after.at(x, y)) continue;
          bool covered = false;
          for (const Rect& r : damaged) covered = covered || r.Contains(x, y);
          outside += !covered;
        }
      }
      EXPECT_EQ(outside, 0) << "frame " << frame;
    }
    animation->SetVisible(false);
  }
}

}  // namespace
}  // namespace kivelo::toolkit::test
