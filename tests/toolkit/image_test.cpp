// Images: animation strips held as frame sequences and decoded frame by frame into a small
// cache, freed when their animation stops, and animation ticks that repaint only where the
// frames paint.
#include "toolkit/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/animate_image.h"
#include "toolkit/canvas.h"
#include "toolkit/pixmap.h"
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

// A batch decoded on its own thread gives the images LoadImage hands out afterwards, the
// missing one included (null, without waiting for ever); a new batch takes the last one first.
TEST_F(ImageTest, PrefetchedImagesAreTheOnesLoadedAfterwards) {
  context_->PrefetchImages({"png:png_main_bk_png", "png:no_such_image_png"});
  std::shared_ptr<Image> background = context_->LoadImage("png:png_main_bk_png");
  ASSERT_TRUE(background);
  EXPECT_EQ(background->width(), 680);
  EXPECT_EQ(background->height(), 840);
  EXPECT_EQ(context_->LoadImage("png:png_main_bk_png"), background);
  EXPECT_EQ(context_->LoadImage("png:no_such_image_png"), nullptr);

  context_->PrefetchImages({"png:png_main_bk_png", "png:png_animate_request_png"});
  context_->PrefetchImages({"png:png_main_bk_float_png"});
  std::shared_ptr<Image> animation = context_->LoadImage("png:png_animate_request_png");
  ASSERT_TRUE(animation);
  EXPECT_TRUE(animation->is_sequence());
  EXPECT_EQ(context_->LoadImage("png:png_main_bk_png"), background);  // not decoded again
  std::shared_ptr<Image> floating = context_->LoadImage("png:png_main_bk_float_png");
  ASSERT_TRUE(floating);
  EXPECT_EQ(floating->width(), 340);

  // The whole of a plain image stretched is its own pixels, not a copy.
  PixmapPtr whole = background->Part({0, 0, 680, 840});
  EXPECT_EQ(whole, background->Part({0, 0, 680, 840}));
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

// At 200 % an animation is drawn from its double copy, whose frames reach up to a pixel past
// the 1x crops (faint edges that rounded to nothing at 1x): a tick's repaint, which goes by the
// visible area, must cover them, or those edges stay behind on the screen.
TEST_F(ImageTest, AtDoubleScaleTheVisibleAreaCoversTheDoubleCopysFrames) {
  std::shared_ptr<Image> image = context_->LoadImage("png:png_animate_request_png");
  ASSERT_TRUE(image);
  std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas({340, 420}, 2);
  ASSERT_TRUE(canvas);
  canvas->DrawImage(*image, {0, 0, 340, 420}, {0, 0, 340, 420});  // from the double copy now
  const std::string doubled_bytes = Bytes("png:png_animate_request_png@2x");
  const std::vector<SequenceFrame> doubled = SplitFrameSequence(doubled_bytes);
  ASSERT_EQ(doubled.size(), 115u);
  for (int i = 0; i < 115; ++i) {
    const Rect& d = doubled[static_cast<size_t>(i)].area;
    const Rect needed{i * 340 + d.left / 2, d.top / 2, i * 340 + (d.right + 1) / 2,
                      (d.bottom + 1) / 2};
    const Rect visible = image->VisibleArea(Rect::FromXywh(i * 340, 0, 340, 420));
    EXPECT_EQ(visible.Intersect(needed), needed) << "frame " << i;
  }
}

constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// At 200 % the waiting animation's whole loop stays cached (packed, within the double copy's
// bound) while it plays: each frame's PNG is decoded once, and a frame drawn again from the
// cache gives the very pixels its PNG gave.
TEST_F(ImageTest, AtDoubleScaleALoopDecodesEachFrameOnce) {
  std::shared_ptr<Image> image = context_->LoadImage("png:png_animate_request_png");
  ASSERT_TRUE(image);
  std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas({340, 420}, 2);
  ASSERT_TRUE(canvas);
  std::vector<Bitmap> first_loop;
  for (int loop = 0; loop < 2; ++loop) {
    for (int i = 0; i < 115; ++i) {
      canvas->Clear({0, 0, 340, 420});
      canvas->DrawImage(*image, Rect::FromXywh(i * 340, 0, 340, 420), {0, 0, 340, 420});
      if (i % 19 != 0) continue;
      if (loop == 0) {
        first_loop.push_back(canvas->Pixels());
      } else {
        ASSERT_TRUE(canvas->Pixels().pixels == first_loop[static_cast<size_t>(i / 19)].pixels)
            << "frame " << i;
      }
    }
    const Image* doubled = image->copy(Image::Copy::kDouble);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->decoded_frames(), 115u) << "loop " << loop;
    EXPECT_EQ(doubled->frame_decodes(), 115u) << "loop " << loop;
    EXPECT_LE(doubled->decoded_bytes(), Image::kDoubleFrameCacheBytes);
  }
  image->ReleaseDecoded();
  EXPECT_EQ(image->copy(Image::Copy::kDouble)->decoded_bytes(), 0u);
}

// Packed pixels come back as they were, whatever their runs; transparent space takes a word
// per row.
TEST(PackedPixelsTest, PixelsRoundTrip) {
  constexpr uint32_t k = 0x80402010;
  struct Case {
    const char* what;
    Bitmap bitmap;
    size_t most_words;  // at most this many words packed
  } cases[] = {
      {"transparent", {5, 3, std::vector<uint32_t>(15, 0)}, 3},
      {"opaque", {4, 2, std::vector<uint32_t>(8, kRed)}, 2 * (1 + 2 + 4)},
      {"one pixel", {1, 1, {k}}, 4},
      {"one transparent pixel", {1, 1, {0}}, 1},
      {"runs: leading, a short gap kept, a long gap split, trailing",
       {12, 2, {0, 0, k, 0, k, 0, 0, 0, 0, k, k, 0, k, k, k, k, k, k, k, k, k, k, k, k}},
       (1 + 2 + 3 + 2 + 2) + (1 + 2 + 12)},
      {"gaps as long as the row's ends", {6, 1, {0, k, 0, 0, 0, k}}, 1 + 2 + 1 + 2 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> packed = PackTransparentRuns(c.bitmap);
    EXPECT_LE(packed.size(), c.most_words);
    const Bitmap back = UnpackTransparentRuns(packed, {c.bitmap.width, c.bitmap.height});
    EXPECT_EQ(back.width, c.bitmap.width);
    EXPECT_EQ(back.height, c.bitmap.height);
    EXPECT_TRUE(back.pixels == c.bitmap.pixels);
  }
}

// Words that are not the packed form of a picture of the size asked give no picture.
TEST(PackedPixelsTest, MalformedFormsAreRefused) {
  // 3x2: row 0 one span (skip 1, 2 pixels), row 1 none.
  const std::vector<uint32_t> good = {1, 1, 2, kRed, kBlue, 0};
  ASSERT_FALSE(UnpackTransparentRuns(good, {3, 2}).empty());
  struct Case {
    const char* what;
    std::vector<uint32_t> packed;
    Size size;
  } cases[] = {
      {"nothing", {}, {3, 2}},
      {"a row missing", {1, 1, 2, kRed, kBlue}, {3, 2}},
      {"a word left over", {1, 1, 2, kRed, kBlue, 0, 0}, {3, 2}},
      {"pixels cut off", {1, 1, 2, kRed}, {3, 2}},
      {"a span's header cut off", {1, 1}, {3, 2}},
      {"a span past the row", {1, 2, 2, kRed, kBlue, 0}, {3, 2}},
      {"a skip past the row", {1, 4, 0, 0}, {3, 2}},
      {"a count past the row", {1, 0, 4, kRed, kRed, kRed, kRed, 0}, {3, 2}},
      {"a huge skip", {1, 0xffffffffu, 1, kRed, 0}, {3, 2}},
      {"a huge count", {1, 1, 0xffffffffu, kRed, 0}, {3, 2}},
      {"more spans than words", {0xffffffffu, 0, 1, kRed, 0}, {3, 2}},
      {"a narrower picture asked", good, {2, 2}},
      {"a taller picture asked", good, {3, 3}},
      {"no size", good, {0, 2}},
      {"a negative size", good, {3, -2}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(UnpackTransparentRuns(c.packed, c.size).empty()) << c.what;
  }
}

// A picture of `size` filled by `colour(x, y)`.
Bitmap Picture(int width, int height, uint32_t (*colour)(int x, int y)) {
  Bitmap bitmap{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      bitmap.pixels[static_cast<size_t>(y) * width + x] = colour(x, y);
  }
  return bitmap;
}

// On a scaled screen an image is drawn from its double copy, whose pixels no enlargement of the
// image itself could give: a 4x4 red image whose 8x8 copy is a blue and white checkerboard of
// single pixels with a white border two pixels wide (one image pixel: its nine-grid margin).
// At 100 % the image itself is drawn, as without a copy; a copy of the wrong size is not used.
TEST(DoubleScaleTest, ScaledDrawsComeFromTheDoubleCopy) {
  const Bitmap base = Picture(4, 4, [](int, int) { return kRed; });
  const Bitmap checker = Picture(8, 8, [](int x, int y) {
    if (x < 2 || y < 2 || x >= 6 || y >= 6) return kWhite;
    return (x + y) % 2 ? kBlue : kWhite;
  });
  const Bitmap wrong_size = Picture(6, 6, [](int, int) { return kBlue; });
  struct Case {
    const char* what;
    double scale;
    const Bitmap* copy;
    Rect dest;        // the image is drawn whole into it, with a one-pixel nine-grid margin
    bool exact;       // the device pixels are the copy's own (at its size, 200 %)
    uint32_t centre;  // the device pixel at the centre of `dest`, when not exact
  } cases[] = {
      {"100 %: the image itself", 1, &checker, {0, 0, 4, 4}, false, kRed},
      {"200 % at its size: the copy pixel for pixel", 2, &checker, {0, 0, 4, 4}, true, 0},
      {"200 % stretched: from the copy", 2, &checker, {0, 0, 8, 8}, false, 0},
      {"150 %: the copy reduced", 1.5, &checker, {0, 0, 4, 4}, false, 0},
      {"125 %: the copy reduced", 1.25, &checker, {0, 0, 4, 4}, false, 0},
      {"110 %: the image enlarged", 1.1, &checker, {0, 0, 4, 4}, false, kRed},
      {"200 %, no copy: the image enlarged", 2, nullptr, {0, 0, 4, 4}, false, kRed},
      {"200 %, a copy of the wrong size: the image enlarged",
       2,
       &wrong_size,
       {0, 0, 4, 4},
       false,
       kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Image> image = Image::FromBitmap(base);
    ASSERT_TRUE(image);
    if (c.copy) {
      const Bitmap copy = *c.copy;
      image->SetCopy(Image::Copy::kDouble, [copy] { return Image::FromBitmap(copy); });
    }
    std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas({8, 8}, c.scale);
    ASSERT_TRUE(canvas);
    canvas->DrawImage(*image, {0, 0, 4, 4}, c.dest, {1, 1, 1, 1});
    const Bitmap drawn = canvas->Pixels();
    ASSERT_EQ(drawn.width, static_cast<int>(std::ceil(8 * c.scale)));
    if (c.exact) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(drawn.at(x, y), checker.at(x, y)) << x << "," << y;
      }
      continue;
    }
    const int cx = static_cast<int>(c.dest.width() * c.scale / 2);
    const int cy = static_cast<int>(c.dest.height() * c.scale / 2);
    const uint32_t centre = drawn.at(cx, cy);
    if (c.centre != 0) {
      EXPECT_EQ(centre, c.centre);
    } else {
      // From the copy: blue and white, no red anywhere.
      for (uint32_t p : drawn.pixels) ASSERT_EQ((p >> 16) & 0xff, (p >> 8) & 0xff) << std::hex << p;
      EXPECT_NE(centre & 0xff, 0u);
    }
  }
}

constexpr uint32_t kGreen = 0xff00ff00;

// The copy drawn is the nearest of 1x, 1.5x and 2x to the device scale (the larger one halfway
// between), the other copy where that one is missing or of the wrong size; each is loaded only
// once it is the one drawn. The image and its copies are one colour each: the pixel at the
// centre of the draw says which was drawn.
TEST(ScaledCopyTest, TheNearestCopyIsDrawnForEachScale) {
  const Bitmap base = Picture(4, 4, [](int, int) { return kRed; });
  const Bitmap half_more = Picture(6, 6, [](int, int) { return kGreen; });
  const Bitmap doubled = Picture(8, 8, [](int, int) { return kBlue; });
  struct Case {
    double scale;
    const Bitmap* one_and_half;  // the 1.5x copy given, or none
    const Bitmap* twice;         // the 2x copy given, or none
    uint32_t drawn;
  } cases[] = {
      {1.0, &half_more, &doubled, kRed},     {1.24, &half_more, &doubled, kRed},
      {1.25, &half_more, &doubled, kGreen},  {1.5, &half_more, &doubled, kGreen},
      {1.74, &half_more, &doubled, kGreen},  {1.75, &half_more, &doubled, kBlue},
      {2.0, &half_more, &doubled, kBlue},    {2.5, &half_more, &doubled, kBlue},
      {1.5, nullptr, &doubled, kBlue},       {2.0, &half_more, nullptr, kGreen},
      {1.5, nullptr, nullptr, kRed},         {1.5, &doubled, &doubled, kBlue},  // 8x8 is no 1.5x
      {2.0, &half_more, &half_more, kGreen},                                    // nor 6x6 a 2x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.one_and_half ? " 1.5x" : "")
                                    << (c.twice ? " 2x" : ""));
    std::shared_ptr<Image> image = Image::FromBitmap(base);
    ASSERT_TRUE(image);
    int loads[2] = {0, 0};
    const std::pair<Image::Copy, const Bitmap*> copies[] = {
        {Image::Copy::kOneAndHalf, c.one_and_half}, {Image::Copy::kDouble, c.twice}};
    for (const auto& [which, bitmap] : copies) {
      if (!bitmap) continue;
      int* count = &loads[which == Image::Copy::kDouble];
      image->SetCopy(which, [bitmap = *bitmap, count] {
        ++*count;
        return Image::FromBitmap(bitmap);
      });
    }
    std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas({8, 8}, c.scale);
    ASSERT_TRUE(canvas);
    for (int draw = 0; draw < 2; ++draw) canvas->DrawImage(*image, {0, 0, 4, 4}, {0, 0, 4, 4});
    const int centre = static_cast<int>(2 * c.scale);
    EXPECT_EQ(canvas->Pixels().at(centre, centre), c.drawn) << std::hex;
    EXPECT_LE(loads[0] + loads[1], 2);
    EXPECT_LE(loads[0], 1);
    EXPECT_LE(loads[1], 1);
    if (c.scale < Image::kOneAndHalfScaleFrom) {
      EXPECT_EQ(loads[0] + loads[1], 0);
    }
    const Image* used = c.drawn == kGreen  ? image->copy(Image::Copy::kOneAndHalf)
                        : c.drawn == kBlue ? image->copy(Image::Copy::kDouble)
                                           : nullptr;
    EXPECT_EQ(used != nullptr, c.drawn != kRed);
  }
}

// A 1.5x copy's frames are rounded to whole pixels (3 wide at 1x, 5 at 1.5x): a frame drawn at
// 150 % is the same frame of the copy, none of its neighbours, drawn at its size as well as
// stretched (a nine-grid margin of one pixel, 2 in the copy, and the frame's band 5 high).
TEST(ScaledCopyTest, FramesOfARoundedCopyMapOntoTheSameFrames) {
  static constexpr uint32_t kFrameColours[] = {kRed, kGreen, kBlue};
  const Bitmap base = Picture(9, 4, [](int x, int) { return kFrameColours[x / 3]; });
  // In the copy each frame is darker, to tell it from the image's.
  static constexpr uint32_t kCopyColours[] = {0xffc00000, 0xff00c000, 0xff0000c0};
  const Bitmap copy = Picture(15, 6, [](int x, int) { return kCopyColours[x / 5]; });
  for (const Size size : {Size{3, 4}, Size{6, 6}}) {
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(testing::Message()
                   << "frame " << frame << " at " << size.width << "x" << size.height);
      std::shared_ptr<Image> image = Image::FromBitmap(base);
      ASSERT_TRUE(image);
      image->SetCopy(Image::Copy::kOneAndHalf, [copy] { return Image::FromBitmap(copy); });
      std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas({8, 8}, 1.5);
      ASSERT_TRUE(canvas);
      canvas->DrawImage(*image, Rect::FromXywh(3 * frame, 0, 3, 4), {0, 0, size.width, size.height},
                        {1, 1, 1, 1});
      const Bitmap drawn = canvas->Pixels();
      const uint32_t expected = kCopyColours[frame];
      // Nothing of another frame in the device pixels the draw covers whole: at its size the
      // copy's frame itself, stretched its colour (the nine-grid's seams at half pixels may be
      // blended with transparency).
      const bool at_size = size == Size{3, 4};
      uint32_t others = 0;  // the colour channels the frame has none of
      for (int shift = 0; shift < 24; shift += 8) {
        if (((expected >> shift) & 0xff) == 0) others |= 0xffu << shift;
      }
      for (int y = 0; y + 1 <= size.height * 1.5; ++y) {
        for (int x = 0; x + 1 <= size.width * 1.5; ++x) {
          const uint32_t p = drawn.at(x, y);
          if (at_size) {
            ASSERT_EQ(p, expected) << x << "," << y << " " << std::hex << p;
          } else {
            ASSERT_EQ(p & others, 0u) << x << "," << y << " " << std::hex << p;
          }
        }
      }
      const int centre = static_cast<int>(size.width * 0.75);
      EXPECT_EQ(drawn.at(centre, centre), expected) << std::hex << drawn.at(centre, centre);
    }
  }
}

// Every kind of PNG a skin or a downloaded icon may be decodes to the toolkit's premultiplied
// ARGB pixels: colour without alpha, grey, palette with transparency, grey with alpha.
TEST(PixmapTest, EveryPngColourTypeDecodesToPremultipliedArgb) {
  using namespace std::string_view_literals;
  struct Case {
    const char* kind;
    std::string_view png;
    uint32_t left, right;
  } cases[] = {
      {"RGB",
       "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
       "\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0f\x49\x44\x41\x54\x78\x9c\x63"
       "\xf8\xcf\xc0\xc0\xd0\xf0\x1f\x00\x08\x00\x02\x7f\x9c\x45\x40\x4e\x00\x00\x00\x00\x49\x45"
       "\x4e\x44\xae\x42\x60\x82"sv,
       0xffff0000, 0xff0080ff},
      {"grey",
       "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
       "\x00\x01\x08\x00\x00\x00\x00\xd1\x49\x20\x56\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63"
       "\x60\x38\x01\x00\x00\xcb\x00\xc9\x69\xc8\xc3\x6c\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
       "\x60\x82"sv,
       0xff000000, 0xffc8c8c8},
      {"palette with transparency",
       "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
       "\x00\x01\x08\x03\x00\x00\x00\xc3\xfc\x8f\xb8\x00\x00\x00\x06\x50\x4c\x54\x45\x00\xff\x00"
       "\x0a\x14\x1e\xb6\x35\x11\xa3\x00\x00\x00\x01\x74\x52\x4e\x53\x80\xad\x5e\x5b\x46\x00\x00"
       "\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x60\x04\x00\x00\x04\x00\x02\xbf\x7a\x3f\x4a\x00"
       "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82"sv,
       0x80008000, 0xff0a141e},
      {"grey with alpha",
       "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
       "\x00\x01\x08\x04\x00\x00\x00\x5e\x2b\xb7\x01\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63"
       "\x48\xf9\x6f\xc4\x00\x00\x04\xf6\x01\x96\xba\x1e\x7a\xa8\x00\x00\x00\x00\x49\x45\x4e\x44"
       "\xae\x42\x60\x82"sv,
       0xff646464, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string error;
    PixmapPtr pixmap = DecodePixmap(c.png, &error);
    ASSERT_TRUE(pixmap) << error;
    const Bitmap pixels = PixmapPixels(*pixmap);
    ASSERT_EQ(pixels.width, 2);
    ASSERT_EQ(pixels.height, 1);
    EXPECT_EQ(pixels.at(0, 0), c.left) << std::hex << pixels.at(0, 0);
    EXPECT_EQ(pixels.at(1, 0), c.right) << std::hex << pixels.at(1, 0);
  }
}

}  // namespace
}  // namespace kivelo::toolkit::test
