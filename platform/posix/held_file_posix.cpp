// The POSIX side of HeldFile: a descriptor opened without following links, read with pread,
// and the name compared with it by device and inode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/held_file.h"
#include "platform/posix/host_files.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<HeldFile> HeldFile::Open(std::u16string_view path) {
  std::optional<AnchoredPath> file = path.empty() ? std::nullopt : ToAnchoredHostPath(path);
  std::optional<AnchoredPath> parent = file ? file->Parent() : std::nullopt;
  if (!parent) {
    std::fprintf(stderr, "kivelo: no host path for %s\n", ToUtf8(path).c_str());
    return std::nullopt;
  }
  Fd dir = OpenDirectory(*parent, /*create=*/false);
  if (!dir.valid()) return std::nullopt;
  Fd fd(openat(dir.get(), file->Name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "kivelo: cannot hold %s: %s\n", ToUtf8(path).c_str(),
                 fd.valid() ? "not a regular file" : std::strerror(errno));
    return std::nullopt;
  }
  return HeldFile(fd.Release(), std::u16string(path));
}

HeldFile::~HeldFile() {
  if (handle_ != kNoHandle) close(int(handle_));
}

bool HeldFile::ReadAll(const std::function<void(const uint8_t*, size_t)>& consume) const {
  std::vector<uint8_t> buffer(64 * 1024);
  for (off_t at = 0;;) {
    ssize_t n = pread(int(handle_), buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    consume(buffer.data(), size_t(n));
    at += n;
  }
}

bool HeldFile::IsStillAt() const {
  std::optional<AnchoredPath> file = ToAnchoredHostPath(path_);
  std::optional<AnchoredPath> parent = file ? file->Parent() : std::nullopt;
  if (!parent) return false;
  Fd dir = OpenDirectory(*parent, /*create=*/false);
  struct stat held {
  }, named{};
  return dir.valid() && fstat(int(handle_), &held) == 0 &&
         fstatat(dir.get(), file->Name().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(named.st_mode) && SameFile(held, named);
}

}  // namespace kivelo::platform
