#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/command_line.h"
#include "platform/linux/process_internal.h"
#include "platform/process.h"
#include "platform/utf.h"

extern char** environ;

namespace kivelo::platform {
namespace {

// A child this process started, held through its pidfd.
class PidfdChild final : public ChildProcess {
 public:
  PidfdChild(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~PidfdChild() override;
  PidfdChild(const PidfdChild&) = delete;
  PidfdChild& operator=(const PidfdChild&) = delete;

  ProcessId id() const override { return ProcessId(uint64_t(pid_)); }
  WaitResult Wait(unsigned timeout_ms) override;
  int exit_code() const override { return exit_code_; }
  bool Terminate() override { return !reaped_ && PidfdSendSignal(pidfd_, SIGKILL) == 0; }

 private:
  pid_t pid_;
  int pidfd_;
  bool reaped_ = false;
  int exit_code_ = -1;
};

PidfdChild::~PidfdChild() {
  if (!reaped_ && waitpid(pid_, nullptr, WNOHANG) == 0) {
    // Still running: reap it whenever it ends. The pid stays ours until then.
    std::thread([pid = pid_, fd = pidfd_] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      close(fd);
    }).detach();
    return;
  }
  close(pidfd_);
}

WaitResult PidfdChild::Wait(unsigned timeout_ms) {
  if (reaped_) return WaitResult::kExited;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{pidfd_, POLLIN, 0};
    int n = poll(&fd, 1, int(std::max<int64_t>(0, left.count())));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WaitResult::kFailed;
    if (n == 0) return WaitResult::kTimedOut;
    break;
  }
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r != pid_) return WaitResult::kFailed;
  reaped_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return WaitResult::kExited;
}

// The environment a child starts with: this process's, with the child's own raw command line
// in KIVELO_COMMAND_LINE (what GetCommandLineW gives a Windows program).
std::vector<std::string> ChildEnvironment(std::u16string_view application,
                                          std::u16string_view command_line) {
  constexpr std::string_view kName = "KIVELO_COMMAND_LINE=";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(kName)) env.emplace_back(*e);
  }
  env.push_back(std::string(kName) + ToUtf8(ReplaceProgramName(application, command_line)));
  return env;
}

}  // namespace

std::unique_ptr<ChildProcess> StartProcess(std::u16string_view application,
                                           std::u16string_view command_line) {
  std::vector<std::u16string> args = ParseCommandLine(command_line);
  args.erase(args.begin());
  std::optional<ExecPlan> plan = PlanFor(application, args);
  if (!plan) return nullptr;

  std::vector<char*> argv = PointerArray(plan->argv);
  std::vector<std::string> env_strings = ChildEnvironment(application, command_line);
  std::vector<char*> env = PointerArray(env_strings);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A child program has no console of its own: nothing to read, and what it prints goes to
  // the diagnostics, never into the installer's own output (which may be JSON for a script).
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  // A fresh signal state: whatever this thread blocks or ignores is not the program's business.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error = posix_spawn(&pid, plan->file.c_str(), &actions, &attributes, argv.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "process: cannot start %s: %s\n", plan->file.c_str(),
                 std::strerror(error));
    return nullptr;
  }
  int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    std::fprintf(stderr, "process: pidfd_open: %s\n", std::strerror(errno));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  return std::make_unique<PidfdChild>(pid, pidfd);
}

}  // namespace kivelo::platform
