// The POSIX side of the file functions: host paths anchored at a trusted directory. Shared
// between the POSIX sources of the platform layer; not part of its interface (callers use
// platform/files.h on Windows paths).
//
// The one way the installer creates directories and creates or replaces files on the host.
// It runs with administrator rights in folders that others may write to, so nothing here
// follows a symbolic link planted below a trusted root: a file is written to a new temporary
// file of an unpredictable name in the same folder (exclusive create, no following of links),
// flushed and renamed into place, so a link at the target is replaced, never written through;
// directories are opened and created one component at a time, and a link where a directory
// should be is a failure. Thread-safe; failures come with a diagnostic line on stderr.
#pragma once

#include <utility>

#include "platform/anchored_path.h"

namespace kivelo::platform {

// Beyond the shared part (platform/anchored_path.h): a regular file replaced passes on its
// mode and (when allowed) owner, a new one gets 0644 less the umask; a copy keeps the source's
// permission bits (never set-id bits).

// Closes the descriptor it holds.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The directory, opened from its root one component at a time (created where missing with
// `create`); a link or a file where a directory should be ends the walk with an invalid Fd and
// a diagnostic line.
Fd OpenDirectory(const AnchoredPath& dir, bool create);

// Writes every byte, going on after interruptions; false (errno set) at the first failure.
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace kivelo::platform
