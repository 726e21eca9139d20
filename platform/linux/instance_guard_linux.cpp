#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/instance_guard.h"
#include "platform/prefix.h"

namespace kivelo::platform {
namespace {

class LockFileGuard : public InstanceGuard {
 public:
  explicit LockFileGuard(int fd) : fd_(fd) {}
  ~LockFileGuard() override { close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<InstanceGuard> AcquireInstanceGuard(const std::string& name,
                                                    bool* already_running) {
  *already_running = false;
  std::string path = PrefixPath(name + ".instance.lock");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *already_running = errno == EWOULDBLOCK;
    close(fd);
    return nullptr;
  }
  return std::make_unique<LockFileGuard>(fd);
}

}  // namespace kivelo::platform
