// A private X display for window tests: Xvfb on a display number of its own (so tests run side
// by side), with a compositor so translucent windows show their real pixels.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace kivelo::test {

class XSession {
 public:
  XSession();  // check started() afterwards
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool started() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

  // Runs `command` with this display and the test's quiet GTK settings.
  std::string Env() const;

  // The id of the first window whose title is `title`, polling until `limit`; empty if none.
  std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const;
  // Writes the window's pixels to a PNG file.
  bool Capture(const std::string& window_id, const std::string& png_path) const;
  // Waits until the window's pixel at (x, y) passes `test` (red, green, blue), polling
  // screenshots until `limit`; false when it never did.
  bool WaitForPixel(const std::string& window_id, int x, int y,
                    const std::function<bool(int r, int g, int b)>& test,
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

  pid_t server_ = -1;
  pid_t compositor_ = -1;
  std::string display_;
};

}  // namespace kivelo::test
