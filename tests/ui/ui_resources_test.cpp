// The UI resource bundle: the generated images at the sizes their list declares, animations that
// move, a generator that gives the same bytes every time, and the layouts of ui/res/.
#include "ui/ui_resources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/shell_command.h"
#include "tests/support/test_prefix.h"
#include "toolkit/canvas.h"
#include "toolkit/image.h"
#include "toolkit/resource_provider.h"
#include "ui/ui_images.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

// Both conditions count: a multi-frame image of another height is a strip of states, and a
// 420-high image with one frame is a still.
bool IsAnimation(const UiImage& e) { return e.height == 420 && e.frames > 1; }

std::string ImagePath(const char* name, const char* suffix = "") {
  return std::string(kUiResourcePrefix) + "image/" + name + suffix + ".png";
}
std::string IconPath(int size) {
  return std::string(kUiResourcePrefix) + "icon/icon_logo_" + std::to_string(size) + ".png";
}

// Gives the text "<missing>" instead of an error, so a comparison with real file bytes fails
// visibly. The bytes are copied with their length, since image data contains zero bytes, and the
// looked-up reference is released afterwards.
std::string ResourceBytes(const std::string& path) {
  RegisterUiResources();
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return "<missing>";
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data, size);
  g_bytes_unref(bytes);
  return out;
}

// Decoded image, an animation's frame sequence put together as one strip; empty with the
// reason in `error` when it is missing or does not decode.
struct Image {
  // Owned by this object. Null means that loading failed, and Width, Height and Pixel need it
  // non-null, so the tests assert it first.
  GdkPixbuf* pixbuf = nullptr;
  std::string error;
  // Tries the bytes as a frame sequence first; an empty frame list means a plain image, which
  // GdkPixbuf loads itself. On either path a failure leaves `pixbuf` null and sets `error`.
  explicit Image(const std::string& resource) {
    RegisterUiResources();
    const std::string bytes = ResourceBytes(resource);
    std::vector<toolkit::SequenceFrame> frames = toolkit::SplitFrameSequence(bytes);
    if (!frames.empty()) {
      sequence_frames = static_cast<int>(frames.size());
      FromSequence(frames);
      if (pixbuf == nullptr) error = resource + ": a frame does not decode";
      return;
    }
    GError* e = nullptr;
    pixbuf = gdk_pixbuf_new_from_resource(resource.c_str(), &e);
    if (pixbuf == nullptr) error = resource + ": " + (e != nullptr ? e->message : "?");
    // Does nothing when no error was set, so it serves both outcomes.
    g_clear_error(&e);
  }
  // Decodes each frame and places it side by side with the others, so both kinds of image can be
  // read by column. `pixbuf` is assigned only after the last frame succeeds; an early return
  // leaves it null, which the constructor reports.
  void FromSequence(const std::vector<toolkit::SequenceFrame>& frames) {
    // The list must not be empty. The first frame's size is used for every cell of the strip.
    const toolkit::Size size = frames.front().frame_size;
    GdkPixbuf* strip = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8,
                                      size.width * static_cast<int>(frames.size()), size.height);
    // A new pixbuf's memory is not cleared. Filling it with zero makes transparent whatever part
    // of a cell its frame's area does not cover.
    gdk_pixbuf_fill(strip, 0);
    for (size_t i = 0; i < frames.size(); ++i) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      const auto& f = frames[i];
      bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(f.png.data()),
                                        f.png.size(), nullptr);
      // The close call stands before `&& ok` so that it runs even after a failed write; a loader
      // must be closed before its last reference goes.
      ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
      // The loader owns this pixbuf, so it is not released here, and the loader must live until
      // the copy below is done.
      GdkPixbuf* frame = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
      // The decoded size must match the declared area, because the copy reads exactly that many
      // pixels from the frame.
      if (frame == nullptr || gdk_pixbuf_get_width(frame) != f.area.width() ||
          gdk_pixbuf_get_height(frame) != f.area.height()) {
        g_object_unref(loader);
        g_object_unref(strip);
        return;
      }
      // The cell's start plus the area's offset gives the column: with 340-pixel frames, frame 2
      // with an area starting at 10 is copied to column 690.
      gdk_pixbuf_copy_area(frame, 0, 0, f.area.width(), f.area.height(), strip,
                           static_cast<int>(i) * size.width + f.area.left, f.area.top);
      g_object_unref(loader);
    }
    // The strip's reference passes to the member, and the destructor releases it.
    pixbuf = strip;
  }
  int sequence_frames = 0;  // frames of a frame sequence; 0 for a plain PNG
  ~Image() {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
  // A copy would release the same pixbuf a second time.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int Width() const { return gdk_pixbuf_get_width(pixbuf); }
  int Height() const { return gdk_pixbuf_get_height(pixbuf); }
  // Rows are stepped by the row stride, which may be larger than the pixels' bytes because of
  // padding. The coordinates are not checked against the image's size.
  const guchar* Pixel(int x, int y) const {
    return gdk_pixbuf_read_pixels(pixbuf) + size_t(y) * gdk_pixbuf_get_rowstride(pixbuf) +
           size_t(x) * gdk_pixbuf_get_n_channels(pixbuf);
  }
  // Pixels that differ between the frames starting at columns a and b.
  int DifferingPixels(int a, int b, int frame_width) const {
    int n = 0;
    for (int y = 0; y < Height(); ++y) {
      // Compares four bytes, so the image must have an alpha channel. Transparent pixels with
      // different colour bytes also count as different.
      for (int x = 0; x < frame_width; ++x) n += memcmp(Pixel(a + x, y), Pixel(b + x, y), 4) != 0;
    }
    return n;
  }
};

// A file that cannot be opened gives an empty string, which differs from the "<missing>" of
// ResourceBytes, so two absent sides do not compare equal.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(UiResourcesTest, EveryImageHasItsSkinSizeAndAlpha) {
  // Registration is once only, whoever calls first.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(RegisterUiResources);
  for (auto& t : threads) t.join();

  for (const UiImage& e : kUiImages) {
    SCOPED_TRACE(e.name);
    Image image(ImagePath(e.name));
    ASSERT_NE(image.pixbuf, nullptr) << image.error;
    EXPECT_EQ(image.Width(), e.width);
    EXPECT_EQ(image.Height(), e.height);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image.pixbuf));
    EXPECT_EQ(gdk_pixbuf_get_n_channels(image.pixbuf), 4);
    // Animations are frame sequences, decoded frame by frame; other images are plain PNGs.
    EXPECT_EQ(image.sequence_frames, IsAnimation(e) ? e.frames : 0);
    // Columns right of the last whole frame are left transparent.
    for (int x = (e.width / e.frames) * e.frames; x < e.width; ++x) {
      for (int y = 0; y < e.height; ++y) ASSERT_EQ(image.Pixel(x, y)[3], 0) << x << "," << y;
    }
    // The double copy: every side twice, the same frames, each twice as wide as a 1x frame.
    if (!HasDoubleScale(e)) {
      EXPECT_EQ(ResourceBytes(ImagePath(e.name, "@1.5x")), "<missing>");
      EXPECT_EQ(ResourceBytes(ImagePath(e.name, "@2x")), "<missing>");
      continue;
    }
    // The 1.5x copy: each frame's sides 1.5 times the 1x frame's, rounded, every frame alike.
    const int frame_width = e.width / e.frames;
    const int frame_width_15 = static_cast<int>(std::lround(1.5 * frame_width));
    Image one_and_half(ImagePath(e.name, "@1.5x"));
    ASSERT_NE(one_and_half.pixbuf, nullptr) << one_and_half.error;
    EXPECT_EQ(one_and_half.Width(),
              e.frames * frame_width_15 +
                  static_cast<int>(std::lround(1.5 * (e.width - e.frames * frame_width))));
    EXPECT_EQ(one_and_half.Height(), static_cast<int>(std::lround(1.5 * e.height)));
    EXPECT_EQ(one_and_half.sequence_frames, image.sequence_frames);
    Image doubled(ImagePath(e.name, "@2x"));
    ASSERT_NE(doubled.pixbuf, nullptr) << doubled.error;
    EXPECT_EQ(doubled.Width(), 2 * e.width);
    EXPECT_EQ(doubled.Height(), 2 * e.height);
    EXPECT_EQ(doubled.sequence_frames, image.sequence_frames);
    if (doubled.sequence_frames > 0) {
      EXPECT_EQ(doubled.Width() / doubled.sequence_frames, 2 * (e.width / e.frames));
    }
  }
  for (int size : kUiIconSizes) {
    SCOPED_TRACE(size);
    Image icon(IconPath(size));
    ASSERT_NE(icon.pixbuf, nullptr) << icon.error;
    EXPECT_EQ(icon.Width(), size);
    EXPECT_EQ(icon.Height(), size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon.pixbuf));
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(icon.pixbuf) * gdk_pixbuf_get_n_channels(icon.pixbuf),
              32);
  }
  // The one skin without an image.
  EXPECT_EQ(ResourceBytes(ImagePath("png_update_png")), "<missing>");
}

TEST(UiResourcesTest, StateFramesDiffer) {
  // Hover must look different from normal; the message box background alone has no states.
  for (const UiImage& e : kUiImages) {
    // A single frame has nothing to be compared with, and animations have their own test with
    // stricter limits.
    if (e.frames == 1 || IsAnimation(e) || std::string(e.name) == "png_messagebox_bk_png") {
      continue;
    }
    SCOPED_TRACE(e.name);
    Image image(ImagePath(e.name));
    ASSERT_NE(image.pixbuf, nullptr) << image.error;
    int frame = e.width / e.frames;
    // Only the first two frames are compared, and one differing pixel is enough.
    EXPECT_GT(image.DifferingPixels(0, frame, frame), 0);
  }
  // The check boxes: unticked and ticked frames differ.
  for (const char* name : {"png_check_24_png", "png_check_15_png"}) {
    SCOPED_TRACE(name);
    Image image(ImagePath(name));
    ASSERT_NE(image.pixbuf, nullptr) << image.error;
    // The frames are square, so the height serves as frame width. Frame `state` is paired with the
    // one four places on: at a height of 24, state 1 compares the frames starting at columns 24
    // and 120.
    for (int state = 0; state < 4; ++state) {
      EXPECT_GT(image.DifferingPixels(state * image.Height(), (state + 4) * image.Height(),
                                      image.Height()),
                0)
          << "state " << state;
    }
  }
}

TEST(UiResourcesTest, AnimationFramesMoveAndKeepTheTextAreaClear) {
  constexpr int kFrame = 340;
  // 340 * 420 is 142800 pixels, so the limits below are 1428 pixels for the middle frame and 142
  // for neighbouring ones.
  constexpr int kPixels = kFrame * 420;
  constexpr int kTextTop = 250;  // the pages' texts sit on the lower panel, below this line
  for (const UiImage& e : kUiImages) {
    if (!IsAnimation(e)) continue;
    SCOPED_TRACE(e.name);
    Image image(ImagePath(e.name));
    ASSERT_NE(image.pixbuf, nullptr) << image.error;
    // The later offsets are multiples of kFrame, so a narrower image would be read past its end.
    ASSERT_EQ(image.Width(), e.frames * kFrame);
    EXPECT_GT(image.DifferingPixels(0, (e.frames / 2) * kFrame, kFrame), kPixels / 100)
        << "first and middle frame";
    // Catches a frame repeated in the middle of the sequence, which the comparison above would
    // miss. The last frame is not compared with the first.
    for (int i = 0; i + 1 < e.frames; ++i) {
      EXPECT_GT(image.DifferingPixels(i * kFrame, (i + 1) * kFrame, kFrame), kPixels / 1000)
          << "frame " << i << " and the next";
    }
    // Counts over the whole strip, so one total covers rows 250 to 419 of every frame; any pixel
    // that is not fully transparent fails it.
    int covered = 0;
    for (int y = kTextTop; y < 420; ++y) {
      for (int x = 0; x < image.Width(); ++x) covered += image.Pixel(x, y)[3] != 0;
    }
    EXPECT_EQ(covered, 0);
  }
}

TEST(UiResourcesTest, GeneratorGivesTheSameBytesEveryRun) {
  std::string first = test::MakeScratchDir("artwork1");
  std::string second = test::MakeScratchDir("artwork2");
  for (const std::string& dir : {first, second}) {
    test::ShellRun run = test::Shell(std::string(KIVELO_ARTWORK_TOOL) + " '" + dir + "'");
    ASSERT_EQ(run.status, 0) << run.out;
  }
  std::set<std::string> expected;
  for (const UiImage& e : kUiImages) {
    expected.insert(std::string("image/") + e.name + ".png");
    if (HasDoubleScale(e)) {
      expected.insert(std::string("image/") + e.name + "@1.5x.png");
      expected.insert(std::string("image/") + e.name + "@2x.png");
    }
  }
  for (int size : kUiIconSizes) expected.insert("icon/icon_logo_" + std::to_string(size) + ".png");

  std::set<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(first)) {
    if (entry.is_regular_file()) written.insert(fs::relative(entry.path(), first).string());
  }
  EXPECT_EQ(written, expected);
  for (const std::string& file : written) {
    SCOPED_TRACE(file);
    std::string bytes = FileBytes(fs::path(first) / file);
    EXPECT_TRUE(bytes == FileBytes(fs::path(second) / file)) << "the second run differs";
    // The bundle was drawn by the build's run of the same generator.
    EXPECT_TRUE(bytes == ResourceBytes(kUiResourcePrefix + file)) << "the bundle differs";
  }
}

TEST(UiResourcesTest, BundleHoldsEveryLayoutFile) {
  const fs::path root = KIVELO_UI_RES_DIR;
  int files = 0;
  std::error_code ec;
  // A missing directory sets `ec` instead of throwing; the loop then does not run and the test
  // ends as skipped.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != end(it); ++it) {
    if (!it->is_regular_file()) continue;
    std::string relative = fs::relative(it->path(), root).string();
    SCOPED_TRACE(relative);
    EXPECT_TRUE(ResourceBytes(kUiResourcePrefix + relative) == FileBytes(it->path()));
    ++files;
  }
  if (files == 0) GTEST_SKIP() << "no files under " << root;
}

// Animations are kept where the bundle holds them, not copied: the bytes read in place are the
// file's, and a sequence decoded from them draws as one decoded from a copy.
TEST(UiResourcesTest, ImagesReadInPlaceAsTheyRead) {
  RegisterUiResources();
  const toolkit::BundleResourceProvider provider(kUiResourcePrefix);
  for (const UiImage& image : kUiImages) {
    SCOPED_TRACE(image.name);
    const std::string name = std::string("png:") + image.name;
    std::optional<std::string_view> in_place = toolkit::ReadNamedResourceInPlace(provider, name);
    std::optional<std::string> copy = toolkit::ReadNamedResource(provider, name);
    ASSERT_TRUE(in_place && copy);
    EXPECT_TRUE(*in_place == *copy);
  }
  // A name without an entry and a name that climbs out with ".." both give no value.
  EXPECT_FALSE(provider.ReadInPlace("image/none.png"));
  EXPECT_FALSE(provider.ReadInPlace("../ui/image/png_main_bk_png.png"));

  const std::string name = "png:png_animate_request_png";
  std::string error;
  auto kept = toolkit::Image::Decode(*toolkit::ReadNamedResourceInPlace(provider, name), &error,
                                     toolkit::Image::Bytes::kLiveForever);
  ASSERT_TRUE(kept) << error;
  std::shared_ptr<toolkit::Image> copied;
  {
    // The copy's bytes are gone once decoded: the image holds its own.
    std::string bytes = *toolkit::ReadNamedResource(provider, name);
    copied = toolkit::Image::Decode(bytes, &error);
    // Overwriting the bytes before they are freed makes an image that still read from them draw
    // something else, instead of passing because the old contents happened to survive.
    bytes.assign(bytes.size(), '\0');
  }
  ASSERT_TRUE(copied) << error;
  for (int frame : {0, 57, 114}) {
    SCOPED_TRACE(frame);
    // Selects one frame by its column: frame 57 starts at 19380 and frame 114 at 38760, so the
    // sequence needs at least 115 frames.
    const toolkit::Rect source = toolkit::Rect::FromXywh(frame * 340, 0, 340, 420);
    std::unique_ptr<toolkit::BitmapCanvas> a = toolkit::CreateBitmapCanvas({340, 420});
    std::unique_ptr<toolkit::BitmapCanvas> b = toolkit::CreateBitmapCanvas({340, 420});
    a->DrawImage(*kept, source, {0, 0, 340, 420});
    b->DrawImage(*copied, source, {0, 0, 340, 420});
    const toolkit::Bitmap pa = a->Pixels(), pb = b->Pixels();
    EXPECT_TRUE(pa.pixels == pb.pixels);
    // Two blank canvases would also be equal, so at least one pixel must be nonzero.
    EXPECT_NE(std::count(pa.pixels.begin(), pa.pixels.end(), 0u), std::ptrdiff_t(pa.pixels.size()));
  }
}

}  // namespace
}  // namespace kivelo
