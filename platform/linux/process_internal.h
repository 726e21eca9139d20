// Shared between the Linux sources of the process layer; not part of its interface.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::platform {

// At most `limit` bytes of a regular file; never blocks on a pipe or device someone named.
std::string ReadHead(const std::string& path, size_t limit);

// A handle to the process with the id (a pidfd); negative when there is none.
int PidfdOpen(pid_t pid);
// Sends `sig` through the handle; 0 when sent.
int PidfdSendSignal(int pidfd, int sig);

// What execve gets for a program file, chosen by the file's content rather than its mode.
struct ExecPlan {
  std::string file;
  std::vector<std::string> argv;
};

// How to run the program `application` (a Windows path) with `args`: a script through the
// interpreter of its "#!" line, an ELF file directly or through its dynamic loader, a PE file
// through wine. Nullopt, with the reason on stderr, when the file cannot run.
std::optional<ExecPlan> PlanFor(std::u16string_view application,
                                const std::vector<std::u16string>& args);

// NUL-terminated pointer arrays over strings that outlive them.
std::vector<char*> PointerArray(std::vector<std::string>& strings);

}  // namespace kivelo::platform
