#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "platform/posix/host_files.h"
#include "platform/random_internal.h"

namespace kivelo::platform {
namespace {

void Complain(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "kivelo: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

Fd OpenDirectory(const AnchoredPath& dir, bool create) {
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(dir.root, ec);
  }
  Fd fd(open(dir.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    Complain("cannot open", dir.root);
    return fd;
  }
  for (const std::string& part : dir.Components()) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(fd.get(), part.c_str(), kFlags);
    if (next < 0 && errno == ENOENT && create) {
      if (mkdirat(fd.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
        Complain("cannot create", dir.Full());
        return Fd();
      }
      next = openat(fd.get(), part.c_str(), kFlags);
    }
    if (next < 0) {
      Complain("not a directory (or a link) on the way to", dir.Full());
      return Fd();
    }
    fd = Fd(next);
  }
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A short write goes on from where it stopped: if 4 of 10 bytes are taken, the next call gets
    // the other 6.
    data += n;
    size -= size_t(n);
  }
  return true;
}

namespace {

// Creates a new file of an unguessable name in `dir_fd`, lets `fill` write it, flushes it and
// renames it over `name`; the temporary file never outlives a failure.
bool ReplaceVia(const AnchoredPath& file, const std::function<bool(int)>& fill) {
  std::optional<AnchoredPath> parent = file.Parent();
  if (!parent) {
    errno = EISDIR;
    Complain("cannot write", file.Full());
    return false;
  }
  Fd dir = OpenDirectory(*parent, /*create=*/true);
  if (!dir.valid()) return false;
  const std::string name = file.Name();
  std::string tmp;
  Fd out;
  for (int tries = 0; tries < 8 && !out.valid(); ++tries) {
    const std::string suffix = RandomSuffix();
    if (suffix.empty()) break;
    tmp = ".kivelo-new-" + suffix;
    out = Fd(
        openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid() && errno != EEXIST) break;
  }
  if (!out.valid()) {
    Complain("cannot create a new file beside", file.Full());
    return false;
  }
  const int fd = out.Release();  // closed here, where its result counts
  // A file replaced keeps its mode and owner: a user's own settings file stays the user's.
  // Taken only from a regular file, never from a link standing there.
  struct stat old {};
  if (fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    fchmod(fd, old.st_mode & 0777);
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
      Complain("cannot keep the owner of", file.Full());
    }
  }
  bool ok = fill(fd) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) == 0;
  if (!ok) {
    Complain("cannot write", file.Full());
    unlinkat(dir.get(), tmp.c_str(), 0);
    return false;
  }
  fsync(dir.get());  // makes the rename itself durable
  return true;
}

// Removes `name` in `dir_fd` and, for a directory, everything below it, never leaving the tree.
bool RemoveAt(int dir_fd, const std::string& name) {
  struct stat st {};
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir_fd, name.c_str(), 0) == 0;
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    // fdopendir takes the descriptor over on success, and closedir then closes it; only after a
    // failure must it be closed here.
    if (fd >= 0) close(fd);
    return false;
  }
  // Names first: removing while reading the directory may skip entries.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view n(entry->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  bool ok = true;
  // The call stands before `ok`, so one entry that cannot be removed does not keep the others from
  // being tried.
  for (const std::string& n : names) ok = RemoveAt(dirfd(dir), n) && ok;
  closedir(dir);
  return unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

std::string AnchoredPath::Full() const {
  if (below.empty()) return root;
  return (root == "/" ? "" : root) + "/" + below;
}

AnchoredPath AnchorAtParent(const std::string& host_path) {
  std::filesystem::path p(host_path);
  std::string parent = p.parent_path().string();
  // "/etc/x.ini" gives root "/etc" and below "x.ini"; a bare "x.ini" gives root ".". The whole
  // parent counts as the root, so links on the way to it are followed.
  return AnchoredPath{parent.empty() ? "." : parent, p.filename().string()};
}

bool CreateDirectories(const AnchoredPath& dir) { return OpenDirectory(dir, true).valid(); }

bool CreatePrivateDirectory(const AnchoredPath& dir) {
  std::optional<AnchoredPath> parent = dir.Parent();
  Fd above = parent ? OpenDirectory(*parent, /*create=*/true) : Fd();
  if (!above.valid()) return false;
  const std::string name = dir.Name();
  if (mkdirat(above.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    Complain("cannot create", dir.Full());
    return false;
  }
  Fd made(openat(above.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // One that was there already must be this user's own; the umask may have narrowed the mode
  // of a new one, never widened it, and an old one is narrowed here.
  if (!made.valid() || fstat(made.get(), &st) != 0 || st.st_uid != geteuid() ||
      fchmod(made.get(), 0700) != 0) {
    errno = made.valid() ? EPERM : errno;
    Complain("not a private directory of this user:", dir.Full());
    return false;
  }
  return true;
}

bool ReplaceFile(const AnchoredPath& file, std::string_view contents) {
  return ReplaceVia(file, [&](int fd) { return WriteAll(fd, contents.data(), contents.size()); });
}

bool RemoveTree(const AnchoredPath& path) {
  std::optional<AnchoredPath> parent = path.Parent();
  if (!parent) return false;  // a root is never removed
  Fd dir = OpenDirectory(*parent, /*create=*/false);
  return dir.valid() && RemoveAt(dir.get(), path.Name());
}

bool ReplaceFileWithCopy(const AnchoredPath& source, const AnchoredPath& target) {
  std::optional<AnchoredPath> source_dir = source.Parent();
  if (!source_dir) return false;
  Fd dir = OpenDirectory(*source_dir, /*create=*/false);
  if (!dir.valid()) return false;
  Fd in(openat(dir.get(), source.Name().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in.valid() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // The open worked, so errno would say nothing useful about a wrong file type.
    if (in.valid()) errno = EINVAL;
    Complain("not a regular file:", source.Full());
    return false;
  }
  return ReplaceVia(target, [&](int out) {
    char buf[1 << 16];
    for (;;) {
      ssize_t n = read(in.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      if (!WriteAll(out, buf, size_t(n))) return false;
    }
    // Runs after ReplaceVia has applied the replaced file's mode, so the source's mode wins; a
    // failure here abandons the copy before the rename.
    return fchmod(out, st.st_mode & 0777) == 0;
  });
}

}  // namespace kivelo::platform
