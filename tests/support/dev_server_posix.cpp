/*
 * Runs a server program as a child process and learns its port from the first line of its standard
 * output. Start spawns the child, reads that line through a pipe and then sends one request to the
 * port. Once the child exists, a failing Start ends it through Stop, which the destructor calls
 * too. BuildDemoRepository is separate: it runs a builder through the shell and needs no server.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/dev_server.h"
#include "tests/support/shell_command.h"

extern char** environ;

namespace kivelo::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string ServerProgram() {
  const char* override_path = std::getenv("KIVELO_DEV_SERVER");
  return override_path != nullptr ? override_path : KIVELO_DEV_SERVER_PATH;
}

// The first line the child prints, within `timeout`; empty when none comes.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The wait is at least 1 ms: a remainder of 0.4 ms truncates to 0, and a negative one, once
    // the deadline has just passed, would make poll wait without limit.
    if (poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0) continue;
    char c = 0;
    // Reading byte by byte takes nothing past the newline. End of file before a newline drops what
    // was read: "80" and then a closed pipe gives an empty string.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// Waits on the child's pidfd, so the wait ends when the child does, not at the next poll.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return waitpid(pid, nullptr, WNOHANG) != 0;
  pollfd ended{fd, POLLIN, 0};
  const bool done = poll(&ended, 1, static_cast<int>(timeout.count())) == 1;
  close(fd);
  // A readable pidfd means only that the child has ended; waitpid then reaps it. After a time-out
  // it is left unreaped, so its id stays valid for the caller's SIGKILL.
  if (done) waitpid(pid, nullptr, 0);
  return done;
}

}  // namespace

DevServer::DevServer(std::string root_dir, std::string report_log)
    : root_dir_(std::move(root_dir)), report_log_(std::move(report_log)) {}

DevServer::~DevServer() { Stop(); }

bool DevServer::Start() {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on standard
  // output lacks the flag and survives.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const std::string program = ServerProgram();
  std::vector<std::string> args = {program, root_dir_, "0", report_log_};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must stay alive and unchanged until
  // posix_spawn returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, the pipe never reports end of file, and a child that dies
  // at once would cost the full 10 seconds.
  close(out[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "dev server: cannot start %s\n", program.c_str());
    close(out[0]);
    pid_ = -1;
    return false;
  }
  const std::string line = ReadFirstLine(out[0], std::chrono::seconds(10));
  close(out[0]);
  // A time-out, an early exit and a line that is no number all become 0 here and share the failure
  // path.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    std::fprintf(stderr, "dev server: no port announced by %s\n", program.c_str());
    Stop();
    return false;
  }

  // The port is announced once the socket listens: a connection waits in its backlog until the
  // server serves it, so one request answers whether it works.
  if (LoopbackRequest(port_, false, "/_control/ping")) return true;
  std::fprintf(stderr, "dev server: port %d does not answer\n", port_);
  Stop();
  return false;
}

void DevServer::Stop() {
  // This makes a second Stop harmless and keeps -1 away from kill, which would signal every
  // process it may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool BuildDemoRepository(const std::string& repo_builder, const std::string& out,
                         const std::string& base_url, std::string* output) {
  ShellRun build = Shell(repo_builder + " --out " + out + " --base-url " + base_url);
  *output = build.out;
  return build.status == 0;
}

}  // namespace kivelo::test
