// flock: BSD and Linux, not POSIX (whose record locks belong to the process, and go when any
// descriptor of the file in it is closed).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/prefix_internal.h"

namespace kivelo::platform {

FileLock::FileLock(const std::string& lock_path, bool exclusive, bool wait) {
  fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  int rc;
  do {
    rc = flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the flock
}

}  // namespace kivelo::platform
