// Shared set-up of the toolkit tests: the installer's resources read from the source tree and
// the generated artwork, and a fixture that loads windows from them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {
// Readable failures for geometry.
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << " " << r.width() << "x" << r.height() << "}";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace kivelo::toolkit

namespace kivelo::toolkit::test {

// ui/res and the artwork directory (when the build has one), after any `extra_roots`.
std::shared_ptr<DirectoryResourceProvider> InstallerResources(
    std::vector<std::string> extra_roots = {});
bool HaveArtwork();

// A context over the installer's resources with the installer's toolkit options (named IDs,
// scroll-bar skin, link origin); fails the test on error.
std::unique_ptr<UiContext> MakeInstallerContext(std::vector<std::string> extra_roots = {});

// Runs the thread's default main context until `done` or `timeout_ms`.
bool RunLoopUntil(const std::function<bool()>& done, unsigned timeout_ms = 3000);

// The pixel at (x, y) of a bitmap, unpremultiplied: {a, r, g, b}.
struct Pixel {
  int a, r, g, b;
};
Pixel PixelAt(const Bitmap& bitmap, int x, int y);

class InstallerUiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<UiWindow> Load(const std::string& layout);

  std::unique_ptr<UiContext> context_;
};

// The installer's main window, loaded for each test. Subclasses that do more in SetUp return
// early when this one skipped or failed.
class MainWindowTest : public InstallerUiTest {
 protected:
  void SetUp() override;
  bool SetUpStopped() const { return IsSkipped() || HasFatalFailure(); }
  // Pages switch at once (no slide), so a test sees the new page's states straight away.
  void StopPageSlides();

  std::unique_ptr<UiWindow> window_;
};

}  // namespace kivelo::toolkit::test
