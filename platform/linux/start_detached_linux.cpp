#include <fcntl.h>
#include <gio/gio.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/process_internal.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "platform/web_link_internal.h"

extern char** environ;

namespace kivelo::platform {
namespace {

// Who the desktop user is when this process runs as root for someone else.
struct DesktopUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string name;
  std::string home;
};

std::optional<DesktopUser> InvokingUser() {
  if (geteuid() != 0) return std::nullopt;
  const char* uid_text = std::getenv("SUDO_UID");
  if (uid_text == nullptr) uid_text = std::getenv("PKEXEC_UID");
  if (uid_text == nullptr) return std::nullopt;
  char* end = nullptr;
  unsigned long uid = std::strtoul(uid_text, &end, 10);
  if (end == uid_text || *end != '\0' || uid == 0) return std::nullopt;

  DesktopUser user;
  user.uid = uid_t(uid);
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(user.uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
    std::fprintf(stderr, "process: no account for uid %lu\n", uid);
    return std::nullopt;
  }
  user.gid = pw.pw_gid;
  user.name = pw.pw_name;
  user.home = pw.pw_dir;
  int count = 64;
  user.groups.resize(size_t(count));
  if (getgrouplist(pw.pw_name, pw.pw_gid, user.groups.data(), &count) < 0) {
    user.groups.resize(size_t(count));
    getgrouplist(pw.pw_name, pw.pw_gid, user.groups.data(), &count);
  }
  user.groups.resize(size_t(count));
  return user;
}

std::vector<std::string> EnvironmentFor(const DesktopUser* user) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (user && (entry.starts_with("HOME=") || entry.starts_with("USER=") ||
                 entry.starts_with("LOGNAME="))) {
      continue;
    }
    env.emplace_back(entry);
  }
  if (user) {
    env.push_back("HOME=" + user->home);
    env.push_back("USER=" + user->name);
    env.push_back("LOGNAME=" + user->name);
  }
  return env;
}

}  // namespace

bool StartDetached(std::u16string_view path, bool as_desktop_user) {
  std::optional<ExecPlan> plan = PlanFor(path, {});
  if (!plan) return false;
  std::optional<DesktopUser> user = as_desktop_user ? InvokingUser() : std::nullopt;
  // Everything the child needs is made before fork: after it, only async-signal-safe calls.
  std::vector<std::string> env = EnvironmentFor(user ? &*user : nullptr);
  std::vector<char*> envp = PointerArray(env);
  std::vector<char*> argv = PointerArray(plan->argv);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  pid_t middle = fork();
  if (middle == 0) {
    // The middle child exits at once, so the program is not our child and never waited for.
    auto fail = [&] {
      int e = errno;
      (void)!write(pipe_fds[1], &e, sizeof e);
      _exit(127);
    };
    close(pipe_fds[0]);
    pid_t grandchild = fork();
    if (grandchild < 0) fail();
    if (grandchild > 0) _exit(0);
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (user && (setgroups(user->groups.size(), user->groups.data()) != 0 ||
                 setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
      fail();
    }
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(plan->file.c_str(), argv.data(), envp.data());
    fail();
  }
  close(pipe_fds[1]);
  if (middle < 0) {
    close(pipe_fds[0]);
    return false;
  }
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; a failure sends its errno first.
  int child_errno = 0;
  ssize_t n;
  while ((n = read(pipe_fds[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  close(pipe_fds[0]);
  if (n > 0) {
    std::fprintf(stderr, "process: cannot start %s: %s\n", plan->file.c_str(),
                 std::strerror(child_errno));
    return false;
  }
  return true;
}

bool OpenCheckedWebLink(std::u16string_view url) {
  const std::string text = ToUtf8(url);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return true;
  std::fprintf(stderr, "process: cannot open %s: %s\n", text.c_str(),
               error ? error->message : "no handler");
  if (error) g_error_free(error);
  return false;
}

}  // namespace kivelo::platform
