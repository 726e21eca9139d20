/*
 * Starts Xvfb and xcompmgr as child processes, then finds, drives and photographs windows on that
 * display through shell commands, each prefixed with the text from Env(). The display name is set
 * only once the server has reported its number, and started() tests just that. The waiting methods
 * share PollUntil. The two that look at pixels go through PollScreenshots, which decodes each
 * capture and lends it to a test callback. Coordinates arrive in layout pixels and are multiplied
 * by the GDK scale before use.
 */
#include "tests/e2e/x_session.h"

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/shell_command.h"

extern char** environ;

namespace kivelo::test {
namespace {

// The strings are taken by value because argv needs mutable pointers that stay valid until
// posix_spawn returns. There is no PATH search, so args[0] must be a full path. Returns -1 when
// the spawn fails.
pid_t Spawn(std::vector<std::string> args, posix_spawn_file_actions_t* actions,
            std::string extra_env = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  if (!extra_env.empty()) envp.push_back(extra_env.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The guard matters: kill() with 0 or -1 would signal the whole process group or every process it
// may reach. waitpid then reaps the child and blocks until it has exited.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

XSession::XSession(int gdk_scale) : gdk_scale_(gdk_scale) {
  // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child drops the read end but inherits the write end, whose descriptor number is passed as
  // -displayfd.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // At scale 2 this gives "1600x1200x24".
  const std::string screen =
      std::to_string(800 * gdk_scale_) + "x" + std::to_string(600 * gdk_scale_) + "x24";
  server_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                   "-nolisten", "tcp"},
                  &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading; otherwise a server that dies early would
  // never produce end of file and the loop below would hang.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  // A server that ran but reported no number keeps its pid, so the destructor still stops it.
  if (server_ <= 0 || number.empty()) {
    std::fprintf(stderr, "x session: Xvfb did not start\n");
    return;
  }
  display_ = ":" + number;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  compositor_ = Spawn({"/usr/bin/xcompmgr"}, &actions, "DISPLAY=" + display_);
  posix_spawn_file_actions_destroy(&actions);
}

XSession::~XSession() {
  // The compositor is a client of the server, so it goes first. Pids still at -1 are skipped by
  // Stop.
  Stop(compositor_);
  Stop(server_);
}

std::string XSession::Env() const {
  // These are shell assignments; the trailing space lets a command be appended directly.
  return "DISPLAY=" + display_ + " GDK_SCALE=" + std::to_string(gdk_scale_) +
         " NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ";
}

namespace {

// Polls `done` until it holds or `limit` has passed; whether it held.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The condition is tested before the clock, so it runs at least once even with a zero limit, and
  // a slow check can overrun the limit.
  for (const auto until = std::chrono::steady_clock::now() + limit; !done();) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace

std::string XSession::FindWindow(const std::string& title) const {
  // xdotool reads the name as a regular expression; the anchors keep "Kivelo" from matching
  // "Kivelo Setup". It prints one id per line, and the first is taken.
  ShellRun run = Shell(Env() + "xdotool search --onlyvisible --name '^" + title + "$'");
  return run.status == 0 ? run.out.substr(0, run.out.find('\n')) : std::string();
}

std::string XSession::WaitForWindow(const std::string& title,
                                    std::chrono::milliseconds limit) const {
  std::string found;
  PollUntil([&] { return !(found = FindWindow(title)).empty(); }, limit);
  return found;
}

bool XSession::WaitForWindowGone(const std::string& title, std::chrono::milliseconds limit) const {
  return PollUntil([&] { return FindWindow(title).empty(); }, limit);
}

bool XSession::Keys(const std::string& keys) const {
  // The keys are left unquoted so that the shell splits "Tab shift+Tab" into two key arguments.
  return Shell(Env() + "xdotool key --delay 150 " + keys).status == 0;
}

bool XSession::Capture(const std::string& window_id, const std::string& png_path) const {
  return Shell(Env() + "/usr/bin/import -window " + window_id + " '" + png_path + "'").status == 0;
}

bool XSession::PollScreenshots(const std::string& window_id,
                               const std::function<bool(cairo_surface_t* image)>& test,
                               std::chrono::milliseconds limit) const {
  char name[] = "/tmp/kivelo-pixel-XXXXXX.png";
  // The 4 is the length of ".png", which stays behind the random part. Only the name is needed, so
  // the descriptor is closed and each capture overwrites the file.
  int fd = mkstemps(name, 4);
  if (fd < 0) return false;
  close(fd);
  const bool passed = PollUntil(
      [&] {
        cairo_surface_t* image = nullptr;
        if (Capture(window_id, name)) {
          image = cairo_image_surface_create_from_png(name);
          if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(image);
          } else {
            // On failure cairo returns an error surface, not null, so it is released and replaced
            // by the null that tests check for.
            cairo_surface_destroy(image);
            image = nullptr;
          }
        }
        const bool done = test(image);
        // The image lives only for the one call, so a test must copy whatever it wants to compare
        // later.
        if (image) cairo_surface_destroy(image);
        return done;
      },
      limit);
  unlink(name);
  return passed;
}

bool XSession::WaitForPixel(const std::string& window_id, int x, int y,
                            const std::function<bool(int r, int g, int b)>& test,
                            std::chrono::milliseconds limit) const {
  return PollScreenshots(
      window_id,
      [&](cairo_surface_t* image) {
        // A point past the right or bottom edge only fails this poll; a later screenshot may be
        // larger.
        if (!image || x * gdk_scale_ >= cairo_image_surface_get_width(image) ||
            y * gdk_scale_ >= cairo_image_surface_get_height(image))
          return false;
        // At scale 2, point (10, 5) is row 10, column 20, so byte 10 * stride + 80.
        const unsigned char* p = cairo_image_surface_get_data(image) +
                                 y * gdk_scale_ * cairo_image_surface_get_stride(image) +
                                 x * gdk_scale_ * 4;  // B G R A
        return test(p[2], p[1], p[0]);
      },
      limit);
}

bool XSession::WaitForStill(const std::string& window_id, int top, int bottom,
                            std::chrono::milliseconds limit) const {
  // Three alike screenshots span two polls (some 300 ms with the captures): far longer than a
  // step of a slide, so a slide that is still running shows as a change.
  constexpr int kAlikeNeeded = 3;
  std::string last;
  // Counts the current streak, its first screenshot included: bands A A B B B give 1, 2, 1, 2, 3,
  // and the fifth succeeds.
  int alike = 0;
  return PollScreenshots(
      window_id,
      [&](cairo_surface_t* image) {
        const int height = image ? cairo_image_surface_get_height(image) : 0;
        const int from = std::clamp(top * gdk_scale_, 0, height);
        // Using `from` as the lower bound keeps the range ordered. At scale 2 in a 600-pixel-high
        // image, rows 50 to 400 become 100 to 600.
        const int to = std::clamp(bottom * gdk_scale_, from, height);
        if (!image || from == to) {
          alike = 0;
          return false;
        }
        const int stride = cairo_image_surface_get_stride(image);
        const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(image));
        std::string band(data + from * stride, size_t(to - from) * stride);
        alike = band == last ? alike + 1 : 1;
        last = std::move(band);
        return alike >= kAlikeNeeded;
      },
      limit);
}

bool XSession::Click(const std::string& window_id, int x, int y) const {
  // The pause between move and click gives the window time to react to the pointer.
  return Shell(Env() + "xdotool mousemove --window " + window_id + " " +
               std::to_string(x * gdk_scale_) + " " + std::to_string(y * gdk_scale_) +
               " sleep 0.2 click 1")
             .status == 0;
}

}  // namespace kivelo::test
