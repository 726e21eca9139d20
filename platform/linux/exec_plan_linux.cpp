#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drives.h"
#include "platform/linux/process_internal.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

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

}  // namespace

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

// Through syscall: the C library header of this release lacks C linkage for C++.
int PidfdOpen(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSendSignal(int pidfd, int sig) {
  return int(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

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

}  // namespace kivelo::platform
