#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <thread>

#include "platform/drives.h"
#include "platform/drives_internal.h"
#include "platform/linux/process_internal.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

std::string BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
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

// The process as a list entry, read afresh, and the host path of its program file (empty when
// it cannot be seen); nullopt when it has ended or runs no program. The entry's program file
// is left for the caller to fill in: only the machine's processes need it.
std::optional<ProcessEntry> ReadProcess(pid_t pid, std::string* host_image) {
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
  *host_image = image.path;
  return ProcessEntry{ProcessId(uint64_t(pid)), ToUtf16(image.name), {}, stat.start_time};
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
    std::string host_image;
    std::optional<ProcessEntry> process = ReadProcess(pid_t(pid), &host_image);
    if (process && !host_image.empty() && IsOnOwnDrive(host_image)) {
      process->image_path = FromHostPath(host_image);
      processes->push_back(std::move(*process));
    }
  }
  closedir(proc);
  return true;
}

ProcessId CurrentProcessId() { return ProcessId(uint64_t(getpid())); }

std::optional<uint64_t> ProcessStartTime(ProcessId id) {
  if (!id.valid() || id.value() > uint64_t(std::numeric_limits<pid_t>::max())) return std::nullopt;
  const ProcStat stat = ReadProcStat(pid_t(id.value()));
  if (stat.state == 0 || stat.state == 'Z' || stat.state == 'X') return std::nullopt;
  return stat.start_time;
}

bool TerminateProcess(const ProcessEntry& process) {
  const uint64_t id = process.id.value();
  if (id == 0 || id > uint64_t(std::numeric_limits<pid_t>::max())) return false;
  const pid_t pid = pid_t(id);
  int pidfd = PidfdOpen(pid);
  if (pidfd < 0) return false;
  // The handle holds on to whichever process had the id when it was opened. If that one is
  // still the listed one now, read after the open, the signal can reach no other.
  std::string host_image;
  std::optional<ProcessEntry> now = ReadProcess(pid, &host_image);
  bool same = now && !host_image.empty() && now->start_time == process.start_time &&
              now->image_name == process.image_name &&
              FromHostPath(host_image) == process.image_path;
  bool sent = same && PidfdSendSignal(pidfd, SIGKILL) == 0;
  close(pidfd);
  if (!same) {
    std::fprintf(stderr, "process: id %llu now belongs to another program; not ended\n",
                 static_cast<unsigned long long>(id));
  }
  return sent;
}

}  // namespace kivelo::platform
