#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/posix/host_files.h"
#include "platform/random_internal.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

void Complain(const char* what, std::u16string_view path) {
  std::fprintf(stderr, "kivelo: %s %s: %s\n", what, ToUtf8(path).c_str(), std::strerror(errno));
}

std::optional<AnchoredPath> Anchored(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  return ToAnchoredHostPath(path);
}

std::optional<std::string> Host(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  return ToHostPath(path);
}

// The directory holding `file`, opened without following links, with the file's name in it.
struct Slot {
  // Held open while the slot lives, so calls on `name` reach this directory even if its path is
  // renamed meanwhile.
  Fd dir;
  std::string name;
};

std::optional<Slot> OpenSlot(const AnchoredPath& file, bool create_dirs) {
  std::optional<AnchoredPath> parent = file.Parent();
  if (!parent) {
    // OpenForAppend turns errno into text, and a root has no name that could go into a slot.
    errno = EISDIR;
    return std::nullopt;
  }
  Fd dir = OpenDirectory(*parent, create_dirs);
  if (!dir.valid()) return std::nullopt;
  return Slot{std::move(dir), file.Name()};
}

// A name beside the target for a file about to be renamed over it.
std::optional<std::string> NewTemporaryName() {
  std::string suffix = RandomSuffix();
  if (suffix.empty()) return std::nullopt;
  return ".kivelo-link-" + suffix;
}

}  // namespace

// An error from this close is lost; a caller that must know of it calls Close() first.
File::~File() {
  if (is_open()) close(int(handle_));
}

void File::Fail() { error_ = std::strerror(errno); }

bool File::Write(const void* data, size_t size) {
  // No Fail() here, so the reason stored when the open failed stays in error_.
  if (!is_open()) return false;
  if (WriteAll(int(handle_), static_cast<const char*>(data), size)) return true;
  Fail();
  return false;
}

// Gives the number of bytes read, which may be fewer than asked, 0 at the end of the file, and -1
// on failure; an interrupted read is tried again.
int64_t File::Read(void* data, size_t size) {
  if (!is_open()) return -1;
  for (;;) {
    ssize_t n = read(int(handle_), data, size);
    if (n >= 0) return n;
    if (errno != EINTR) break;
  }
  Fail();
  return -1;
}

int64_t File::Size() {
  struct stat st {};
  if (is_open() && fstat(int(handle_), &st) == 0) return st.st_size;
  Fail();
  return -1;
}

// After this, a file from OpenForAppend writes at the new end, since the kernel places each
// O_APPEND write at the end of the file.
bool File::Truncate(int64_t size) {
  if (is_open() && ftruncate(int(handle_), off_t(size)) == 0) return true;
  Fail();
  return false;
}

bool File::Close() {
  if (!is_open()) return false;
  // Cleared before the close, so the destructor cannot close the same number again, even when
  // close reports an error.
  const int fd = int(std::exchange(handle_, kNoHandle));
  if (close(fd) == 0) return true;
  Fail();
  return false;
}

File OpenForAppend(std::u16string_view path) {
  std::optional<AnchoredPath> file = Anchored(path);
  if (!file) return File::Failed("no host path for " + ToUtf8(path));
  std::optional<Slot> slot = OpenSlot(*file, /*create_dirs=*/true);
  if (!slot) return File::Failed(std::strerror(errno));
  // Non-blocking so that a device or pipe someone put there cannot hold the open.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = openat(slot->dir.get(), slot->name.c_str(), kFlags | O_CREAT, 0644);
  if (fd < 0 && errno == ELOOP) {
    // A link is nobody's partial file: it goes, and a new file takes its name.
    struct stat st {};
    // Only a link is removed. O_EXCL then makes the open fail if the name has been taken again in
    // between.
    if (fstatat(slot->dir.get(), slot->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode) && unlinkat(slot->dir.get(), slot->name.c_str(), 0) == 0) {
      fd = openat(slot->dir.get(), slot->name.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    } else {
      // fstatat or unlinkat may have changed errno, and the message below is made from it.
      errno = ELOOP;
    }
  }
  if (fd < 0) return File::Failed(std::strerror(errno));
  // From here `result` owns the descriptor, so the early return below closes it.
  File result{intptr_t(fd)};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return File::Failed("not a regular file");
  fcntl(fd, F_SETFL, O_APPEND);  // plain blocking writes from here on
  return result;
}

File OpenForRead(std::u16string_view path) {
  std::optional<std::string> host = Host(path);
  if (!host) return File::Failed("no host path for " + ToUtf8(path));
  // Links are followed here. O_NONBLOCK keeps a pipe without a writer from holding the open, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = open(host->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return File::Failed(std::strerror(errno));
  File result{intptr_t(fd)};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return File::Failed("not a regular file");
  return result;
}

std::optional<int64_t> FileSize(std::u16string_view path) {
  std::optional<std::string> host = Host(path);
  struct stat st {};
  if (!host || stat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return int64_t(st.st_size);
}

bool PathExists(std::u16string_view path) {
  std::optional<std::string> host = Host(path);
  return host && access(host->c_str(), F_OK) == 0;
}

bool IsDirectory(std::u16string_view path) {
  std::optional<std::string> host = Host(path);
  struct stat st {};
  return host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListDirectory(std::u16string_view dir, std::vector<std::u16string>* dirs,
                   std::vector<std::u16string>* files) {
  std::optional<std::string> host = Host(dir);
  if (!host) return false;
  std::error_code ec;
  fs::directory_iterator it(*host, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::u16string full = std::u16string(dir) + u'\\' + ToUtf16(it->path().filename().string());
    // A failed type check counts as false, so an entry that cannot be examined is listed among the
    // files.
    std::error_code type_ec;
    (it->is_directory(type_ec) ? dirs : files)->push_back(std::move(full));
  }
  return true;
}

bool RenameReplacing(std::u16string_view from, std::u16string_view to) {
  std::optional<AnchoredPath> source = Anchored(from);
  std::optional<AnchoredPath> target = Anchored(to);
  if (!source || !target) return false;
  std::optional<Slot> a = OpenSlot(*source, false);
  std::optional<Slot> b = a ? OpenSlot(*target, false) : std::nullopt;
  if (!a || !b || renameat(a->dir.get(), a->name.c_str(), b->dir.get(), b->name.c_str()) != 0) {
    Complain("cannot rename", from);
    return false;
  }
  return true;
}

bool LinkOrCopyReplacing(std::u16string_view from, std::u16string_view to) {
  std::optional<AnchoredPath> source = Anchored(from);
  std::optional<AnchoredPath> target = Anchored(to);
  if (!source || !target) return false;
  std::optional<Slot> a = OpenSlot(*source, false);
  std::optional<Slot> b = a ? OpenSlot(*target, false) : std::nullopt;
  struct stat st {};
  if (!a || !b || fstatat(a->dir.get(), a->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    Complain("not a regular file:", from);
    return false;
  }
  // The second name is made beside the target and renamed over it, so whatever stands at the
  // target (a link included) is replaced in one step.
  std::optional<std::string> temporary = NewTemporaryName();
  if (temporary &&
      linkat(a->dir.get(), a->name.c_str(), b->dir.get(), temporary->c_str(), 0) == 0) {
    if (renameat(b->dir.get(), temporary->c_str(), b->dir.get(), b->name.c_str()) == 0) {
      return true;
    }
    // The link was made but could not take the target's name, so it is dropped and the copy below
    // is tried instead.
    unlinkat(b->dir.get(), temporary->c_str(), 0);
  }
  return CopyFileReplacing(from, to);  // no hard links on this file system, or across drives
}

bool MoveTree(std::u16string_view source, std::u16string_view target) {
  std::optional<std::string> from = Host(source);
  std::optional<std::string> to = Host(target);
  struct stat st {};
  if (!from || !to || lstat(from->c_str(), &st) != 0) return false;
  if (lstat(to->c_str(), &st) == 0) return false;  // never merge into, or replace, what is there
  fs::path from_abs = fs::absolute(*from).lexically_normal();
  fs::path target_abs = fs::absolute(*to).lexically_normal();
  // Paths are compared by component: moving /p/a to /p/a/b runs out of source components and is
  // refused, while /p/a to /p/ab differs at the last one and goes on.
  auto [a, b] =
      std::mismatch(from_abs.begin(), from_abs.end(), target_abs.begin(), target_abs.end());
  if (a == from_abs.end()) return false;  // into itself
  // A missing parent of the target is made without following links out of its drive.
  std::optional<AnchoredPath> parent = ToAnchoredHostPath(target);
  parent = parent ? parent->Parent() : std::nullopt;
  if (!parent || !CreateDirectories(*parent)) return false;
  if (rename(from->c_str(), to->c_str()) == 0) return true;
  // EXDEV, a rename across file systems, is the one error that leads on to the copy.
  if (errno != EXDEV) return false;
  // Another file system: copy beside the target, then publish it with one rename, and remove
  // the source only once the copy is whole.
  std::error_code ec;
  fs::path partial = *to + ".moving";
  // Leftovers at this name go first, or the copy would merge into them.
  fs::remove_all(partial, ec);
  fs::copy(*from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec || rename(partial.c_str(), to->c_str()) != 0) {
    // The source is untouched and nothing stands at the target yet, so only the partial copy has
    // to go.
    fs::remove_all(partial, ec);
    return false;
  }
  // The target is already in place here, so a false result does not mean that nothing was moved.
  return RemoveTree(source);
}

bool SetWorkingDirectory(std::u16string_view dir) {
  std::optional<std::string> host = Host(dir);
  if (host && chdir(host->c_str()) == 0) return true;
  if (host) Complain("cannot enter", dir);
  return false;
}

}  // namespace kivelo::platform
