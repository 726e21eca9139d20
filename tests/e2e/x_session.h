// A private X display for window tests: Xvfb on a display number of its own (so tests run side
// by side), with a compositor so translucent windows show their real pixels.
#pragma once

#include <cairo.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace kivelo::test {

class XSession {
 public:
  // A screen of 800x600 pixels at `gdk_scale` 1, `gdk_scale` times as large otherwise, where
  // GTK programs draw at that scale (GDK_SCALE). Check started() afterwards.
  explicit XSession(int gdk_scale = 1);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool started() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

  // Runs `command` with this display and the test's quiet GTK settings.
  std::string Env() const;

  // The id of the first window whose title is `title`, polling until `limit`; empty if none.
  std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const;
  // Writes the window's pixels (all of the screen's) to a PNG file.
  bool Capture(const std::string& window_id, const std::string& png_path) const;
  // Coordinates are in the windows' layout pixels, the screen's pixels divided by the scale.
  // Waits until the window's pixel at (x, y) passes `test` (red, green, blue), polling
  // screenshots until `limit`; false when it never did.
  bool WaitForPixel(const std::string& window_id, int x, int y,
                    const std::function<bool(int r, int g, int b)>& test,
                    std::chrono::milliseconds limit) const;
  // Waits until the window's pixels in the band of rows [top, bottom) stay the same over three
  // screenshots in a row (a slide or a redraw has ended), polling until `limit`; false when they
  // kept changing. Bands clear of the window's animations settle.
  bool WaitForStill(const std::string& window_id, int top, int bottom,
                    std::chrono::milliseconds limit) const;
  // Moves the pointer into the window at (x, y) and clicks the first button.
  bool Click(const std::string& window_id, int x, int y) const;
  // Presses `keys` (xdotool's names, "Tab shift+Tab Return") one after the other on whatever
  // window has the keyboard focus, as a keyboard does.
  bool Keys(const std::string& keys) const;
  // Waits until no shown window has `title`.
  bool WaitForWindowGone(const std::string& title, std::chrono::milliseconds limit) const;

 private:
  std::string FindWindow(const std::string& title) const;  // empty when none
  // Screenshots of the window, each handed to `test` (cairo's ARGB32 image, null when the
  // capture failed) until it returns true or `limit` has passed; whether it did.
  bool PollScreenshots(const std::string& window_id,
                       const std::function<bool(cairo_surface_t* image)>& test,
                       std::chrono::milliseconds limit) const;

  int gdk_scale_ = 1;
  pid_t server_ = -1;
  pid_t compositor_ = -1;
  std::string display_;
};

}  // namespace kivelo::test
