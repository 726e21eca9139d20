#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/drives.h"
#include "platform/process.h"
#include "platform/utf.h"

extern char** environ;

namespace kivelo::platform {
namespace {

std::string BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// At most `limit` bytes of a regular file; never blocks on a pipe or device someone named.
std::string ReadHead(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string data;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    data.resize(limit);
    ssize_t n = pread(fd, data.data(), limit, 0);
    data.resize(n > 0 ? size_t(n) : 0);
  }
  close(fd);
  return data;
}

std::string ReadProcFile(pid_t pid, const char* name) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string data;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
  std::fclose(f);
  return data;
}

std::vector<std::string> ReadCmdline(pid_t pid) {
  std::string raw = ReadProcFile(pid, "cmdline");
  std::vector<std::string> args;
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// What /proc/<pid>/stat tells: the state letter ('Z' for a zombie, 0 when unknown), whether it
// is a kernel thread, the short command name and the start time.
struct ProcStat {
  char state = 0;
  bool kernel_thread = false;
  std::string comm;
  uint64_t start_time = 0;
};

ProcStat ReadProcStat(pid_t pid) {
  constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
  ProcStat result;
  std::string stat = ReadProcFile(pid, "stat");
  size_t open = stat.find('(');
  size_t paren = stat.rfind(')');
  if (open == std::string::npos || paren == std::string::npos || paren < open) return result;
  result.comm = stat.substr(open + 1, paren - open - 1);
  // After the name: state ppid pgrp session tty_nr tpgid flags, 12 more, then starttime.
  std::istringstream fields(stat.substr(paren + 1));
  std::string state, skip;
  unsigned long flags = 0;
  fields >> state >> skip >> skip >> skip >> skip >> skip >> flags;
  for (int i = 0; i < 12; ++i) fields >> skip;
  fields >> result.start_time;
  result.state = state.empty() ? 0 : state[0];
  result.kernel_thread = (flags & kKernelThreadFlag) != 0;
  return result;
}

std::string ExeTarget(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[4096];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string target(buf, size_t(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

bool IsDynamicLoader(const std::string& name) {
  return name.starts_with("ld-") && name.find(".so") != std::string::npos;
}

// An argument naming a file, as the process sees it (relative to its own directory).
std::string ArgumentPath(pid_t pid, const std::string& path) {
  return path.starts_with('/') ? path : "/proc/" + std::to_string(pid) + "/cwd/" + path;
}

// The host file with every link resolved; empty when it cannot be found.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

// The first line of a script when `path` (relative to the process's directory) is one.
std::string ShebangLine(pid_t pid, const std::string& path) {
  std::string head = ReadHead(ArgumentPath(pid, path), 256);
  if (!head.starts_with("#!")) return {};
  return head.substr(0, head.find('\n'));
}

struct Image {
  std::string name;
  std::string path;  // empty when not known
};

// The program a process was started from. An interpreter running a script, or the dynamic
// loader running a program, stands for the script or program it runs.
Image ImageOf(pid_t pid, const std::vector<std::string>& args) {
  std::string exe_path = ExeTarget(pid);
  std::string exe = BaseName(exe_path);
  std::string arg0 = BaseName(args[0]);
  if (exe.empty()) return {arg0, {}};  // another user's process: its command line is all we see
  auto file_of = [&](const std::string& arg) {
    return Image{BaseName(arg), RealPath(ArgumentPath(pid, arg))};
  };
  if (IsDynamicLoader(exe)) {
    for (size_t i = 1; i < args.size(); ++i) {
      if (!args[i].starts_with('-')) return file_of(args[i]);
    }
    return {exe, exe_path};
  }
  // The kernel starts "#!interp arg" scripts as: interp [arg] script ...; so do we.
  for (size_t i = 1; i < args.size() && i <= 2; ++i) {
    if (args[i].starts_with('-')) continue;
    std::string line = ShebangLine(pid, args[i]);
    if (!line.empty() && (line.find(exe) != std::string::npos ||
                          (!arg0.empty() && line.find(arg0) != std::string::npos))) {
      return file_of(args[i]);
    }
  }
  return {exe, exe_path};
}

// The process as a list entry, read afresh; nullopt when it has ended or runs no program.
std::optional<ProcessEntry> ReadProcess(pid_t pid) {
  // Kernel threads are not programs; zombies have ended already.
  ProcStat stat = ReadProcStat(pid);
  if (stat.state == 0 || stat.state == 'Z' || stat.kernel_thread) return std::nullopt;
  // A program in the middle of exec shows no command line until its new memory holds the
  // arguments (its starter may already be running again): wait that moment out, or a
  // program just started would be missed.
  std::vector<std::string> args = ReadCmdline(pid);
  for (int tries = 0; args.empty() && tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    args = ReadCmdline(pid);
  }
  if (args.empty()) {
    // Still none: it was ending (gone or a zombie by now), or it runs without arguments.
    stat = ReadProcStat(pid);
    if (stat.state == 0 || stat.state == 'Z') return std::nullopt;
    args.push_back(stat.comm);
  }
  Image image = ImageOf(pid, args);
  if (image.name.empty()) return std::nullopt;
  return ProcessEntry{pid, ToUtf16(image.name), image.path, stat.start_time};
}

int PidfdSendSignal(int pidfd, int sig) {
  // Through syscall: the C library header of this release lacks C linkage for C++.
  return int(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// What execve gets for a program file, chosen by the file's content rather than its mode.
struct ExecPlan {
  std::string file;
  std::vector<std::string> argv;
};

std::optional<std::string> ElfInterpreter(const std::string& data) {
  if (data.size() < sizeof(Elf64_Ehdr) || data[EI_DATA] != ELFDATA2LSB) return std::nullopt;
  auto read_interp = [&](uint64_t offset, uint64_t size) -> std::optional<std::string> {
    if (offset >= data.size() || size > data.size() - offset) return std::nullopt;
    std::string interp = data.substr(offset, size);
    interp.resize(std::strlen(interp.c_str()));
    return interp.empty() ? std::nullopt : std::optional(interp);
  };
  auto scan = [&](auto ehdr, auto phdr) -> std::optional<std::string> {
    std::memcpy(&ehdr, data.data(), sizeof ehdr);
    for (unsigned i = 0; i < ehdr.e_phnum; ++i) {
      uint64_t at = ehdr.e_phoff + uint64_t(i) * ehdr.e_phentsize;
      if (ehdr.e_phentsize < sizeof phdr || at >= data.size() || data.size() - at < sizeof phdr)
        return std::nullopt;
      std::memcpy(&phdr, data.data() + at, sizeof phdr);
      if (phdr.p_type == PT_INTERP) return read_interp(phdr.p_offset, phdr.p_filesz);
    }
    return std::nullopt;
  };
  if (data[EI_CLASS] == ELFCLASS64) return scan(Elf64_Ehdr{}, Elf64_Phdr{});
  if (data[EI_CLASS] == ELFCLASS32) return scan(Elf32_Ehdr{}, Elf32_Phdr{});
  return std::nullopt;
}

std::optional<ExecPlan> PlanExec(const std::string& host_path,
                                 const std::vector<std::string>& args) {
  std::string head = ReadHead(host_path, 256);
  ExecPlan plan;
  if (head.starts_with("#!")) {
    // As the kernel reads it: the interpreter, then at most one argument (the rest of the line).
    std::string line = head.substr(
        2, head.find('\n') == std::string::npos ? std::string::npos : head.find('\n') - 2);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t b = 0;
    while (b < line.size() && blank(line[b])) ++b;
    size_t e = b;
    while (e < line.size() && !blank(line[e])) ++e;
    std::string rest = line.substr(e);
    while (!rest.empty() && blank(rest.front())) rest.erase(0, 1);
    while (!rest.empty() && blank(rest.back())) rest.pop_back();
    plan.file = line.substr(b, e - b);
    if (plan.file.empty()) {
      std::fprintf(stderr, "process: %s: empty interpreter line\n", host_path.c_str());
      return std::nullopt;
    }
    plan.argv = {plan.file};
    if (!rest.empty()) plan.argv.push_back(rest);
  } else if (head.starts_with("\x7f"
                              "ELF")) {
    if (access(host_path.c_str(), X_OK) == 0) {
      plan.file = host_path;
    } else {
      // No execute bit: the program's own loader maps it just as exec would.
      std::string whole = ReadHead(host_path, 1 << 16);
      std::optional<std::string> interp = ElfInterpreter(whole);
      if (!interp) {
        std::fprintf(stderr, "process: %s: not executable and has no loader\n", host_path.c_str());
        return std::nullopt;
      }
      plan.file = *interp;
      plan.argv = {plan.file};
    }
  } else if (head.starts_with("MZ")) {
    const char* path_env = std::getenv("PATH");
    std::string paths = path_env ? path_env : "/usr/bin:/bin";
    for (size_t start = 0; start <= paths.size();) {
      size_t end = paths.find(':', start);
      if (end == std::string::npos) end = paths.size();
      std::string candidate = paths.substr(start, end - start) + "/wine";
      if (end > start && access(candidate.c_str(), X_OK) == 0) {
        plan.file = candidate;
        break;
      }
      start = end + 1;
    }
    if (plan.file.empty()) {
      std::fprintf(stderr, "process: %s: a Windows program, and wine is not installed\n",
                   host_path.c_str());
      return std::nullopt;
    }
    plan.argv = {plan.file};
  } else {
    std::fprintf(stderr, "process: %s: missing or not a program\n", host_path.c_str());
    return std::nullopt;
  }
  plan.argv.push_back(host_path);
  plan.argv.insert(plan.argv.end(), args.begin(), args.end());
  return plan;
}

// NUL-terminated pointer arrays over strings that outlive them.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::optional<ExecPlan> PlanFor(std::u16string_view application,
                                const std::vector<std::u16string>& args) {
  std::optional<std::string> host = ToHostPath(application);
  if (!host) {
    std::fprintf(stderr, "process: %s: no host path\n", ToUtf8(application).c_str());
    return std::nullopt;
  }
  std::vector<std::string> utf8_args;
  for (const auto& a : args) utf8_args.push_back(ToUtf8(a));
  return PlanExec(*host, utf8_args);
}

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

bool ListProcesses(std::vector<ProcessEntry>* processes) {
  processes->clear();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    std::optional<ProcessEntry> process = ReadProcess(pid_t(pid));
    if (process && !process->image_path.empty() && IsOnOwnDrive(process->image_path)) {
      processes->push_back(std::move(*process));
    }
  }
  closedir(proc);
  return true;
}

pid_t CurrentProcessId() { return getpid(); }

bool TerminateProcess(const ProcessEntry& process) {
  if (process.pid <= 0) return false;
  int pidfd = int(syscall(SYS_pidfd_open, process.pid, 0));
  if (pidfd < 0) return false;
  // The handle holds on to whichever process had the id when it was opened. If that one is
  // still the listed one now, read after the open, the signal can reach no other.
  std::optional<ProcessEntry> now = ReadProcess(process.pid);
  bool same = now && now->start_time == process.start_time &&
              now->image_path == process.image_path && now->image_name == process.image_name;
  bool sent = same && PidfdSendSignal(pidfd, SIGKILL) == 0;
  close(pidfd);
  if (!same) {
    std::fprintf(stderr, "process: id %d now belongs to another program; not ended\n",
                 int(process.pid));
  }
  return sent;
}

ChildProcess::ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

ChildProcess::~ChildProcess() {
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

bool ChildProcess::Terminate() { return !reaped_ && PidfdSendSignal(pidfd_, SIGKILL) == 0; }

WaitResult ChildProcess::Wait(unsigned timeout_ms) {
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

std::unique_ptr<ChildProcess> StartProcess(std::u16string_view application,
                                           std::u16string_view command_line) {
  std::vector<std::u16string> args = ParseCommandLine(command_line);
  args.erase(args.begin());
  std::optional<ExecPlan> plan = PlanFor(application, args);
  if (!plan) return nullptr;

  std::vector<char*> argv = PointerArray(plan->argv);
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
  int error = posix_spawn(&pid, plan->file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "process: cannot start %s: %s\n", plan->file.c_str(),
                 std::strerror(error));
    return nullptr;
  }
  // Through syscall: the C library header of this release lacks C linkage for C++.
  int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    std::fprintf(stderr, "process: pidfd_open: %s\n", std::strerror(errno));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  return std::make_unique<ChildProcess>(pid, pidfd);
}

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

}  // namespace kivelo::platform
