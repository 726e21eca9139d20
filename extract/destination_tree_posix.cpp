/*
 * Carries out the disk steps of an extraction with POSIX calls. File data goes into a locked
 * temporary file, which takes Write and Extend calls, then SetAttributes, RenameOver and Close;
 * its destructor cleans up when that sequence stops early. Links are judged by where they resolve
 * against root_, not by their text. Open notes the start time that RemoveLeftovers compares with,
 * and the directories about to be made; EnterDirectory and WriteLink add what they create. Finish
 * comes last, because it judges the links as the disk ended up.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "extract/archive_reader.h"
#include "extract/destination_tree.h"
#include "extract/destination_tree_internal.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

// Readable by all, executable when any execute bit was stored, writable by the owner unless
// the item was stored read-only. Set-id and sticky bits are never taken from an archive.
mode_t FileMode(archive_entry* entry) {
  mode_t stored = archive_entry_perm(entry);
  mode_t mode = (stored & 0111) != 0 ? 0755 : 0644;
  // Stored 0555 becomes 0755 and ends as 0555; stored 0600 has a write bit and stays 0644.
  if ((stored & 0222) == 0) mode &= ~static_cast<mode_t>(0222);
  return mode;
}

bool WriteAll(int fd, const void* data, size_t size, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    // A result of zero counts as failure, since retrying without progress could loop forever.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

const long kTimeUnset = UTIME_OMIT;

std::string LastSystemError() { return std::strerror(errno); }

std::string JoinItemPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

std::optional<PartFile> PartFile::Create(const std::string& dir, std::string* error) {
  // mkostemp overwrites the six X's in place, so temp then holds the real name.
  std::string temp = dir + "/" + kPartPrefix + "XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a file in " + dir + ": " + LastSystemError();
    return std::nullopt;
  }
  // Held until the file has its final name, so an unlocked part file was left by a writer
  // that is gone (RemoveLeftovers).
  flock(fd, LOCK_EX);
  return PartFile(fd, std::move(temp));
}

// The source is left with no handle and marked renamed, so its destructor neither closes nor
// unlinks anything.
PartFile::PartFile(PartFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      renamed_(std::exchange(other.renamed_, true)) {}

PartFile::~PartFile() {
  if (handle_ >= 0) close(int(handle_));
  if (!renamed_) unlink(path_.c_str());
}

bool PartFile::Write(const void* data, size_t size, int64_t offset) {
  return WriteAll(int(handle_), data, size, off_t(offset));
}

bool PartFile::Extend(int64_t size) { return ftruncate(int(handle_), off_t(size)) == 0; }

bool PartFile::SetAttributes(archive_entry* entry) {
  timespec times[2];
  StoredTimes(entry, times);
  // Comes after the last write, which would set a new modification time. The descriptor is already
  // open, so a read-only mode does not get in the way.
  return fchmod(int(handle_), FileMode(entry)) == 0 && futimens(int(handle_), times) == 0;
}

bool PartFile::RenameOver(const std::string& target) {
  renamed_ = rename(path_.c_str(), target.c_str()) == 0;
  return renamed_;
}

// The handle is given up before the result is known, so the destructor cannot close the same
// number twice.
bool PartFile::Close() { return close(int(std::exchange(handle_, -1))) == 0; }

std::optional<DestinationTree> DestinationTree::Open(const std::string& host_root,
                                                     std::string* error) {
  // Must be listed before create_directories, after which none would be missing.
  std::vector<std::string> missing = MissingDirectories(host_root);
  std::error_code ec;
  fs::create_directories(host_root, ec);
  char* real = realpath(host_root.c_str(), nullptr);
  if (real == nullptr || !fs::is_directory(real, ec)) {
    *error = "cannot create the destination " + host_root + ": " +
             (ec ? ec.message() : LastSystemError());
    free(real);
    return std::nullopt;
  }
  std::string root(real);
  free(real);
  // IsInside expects a slash right after the root's text, so only "/" itself keeps one.
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  DestinationTree tree(std::move(root));
  tree.created_dirs_ = std::move(missing);
  clock_gettime(CLOCK_REALTIME, &tree.opened_);
  return tree;
}

bool DestinationTree::Exists(const std::string& path) {
  // lstat also finds a link whose target is gone, which still occupies the name.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void DestinationTree::RemoveItem(const std::string& path) { unlink(path.c_str()); }

bool DestinationTree::IsDirectory(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DestinationTree::RemoveEmptyDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0;
}

void DestinationTree::RemoveLeftovers(const std::string& dir) {
  if (!swept_.insert(dir).second) return;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kPartPrefix, sizeof kPartPrefix - 1) != 0) continue;
    // O_NOFOLLOW refuses a link with such a name, and O_NONBLOCK keeps a named pipe from stalling
    // the open.
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The change time is compared because SetAttributes can give a part file an old modification
    // time, but not an old change time.
    struct stat st {};
    // Older than this tree and unlocked: no writer of this or another process still owns it.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Before(st.st_ctim, opened_) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dirfd(d), e->d_name, 0);
    }
    close(fd);
  }
  closedir(d);
}

bool DestinationTree::IsInside(const std::string& real) const {
  // The general test would fail here: in "/usr" the character after the root is 'u', not a slash.
  if (root_ == "/") return true;
  // With root /a/b, /a/b/c is inside, while /a/bc is not: its character at index 4 is 'c'.
  return real == root_ || (real.size() > root_.size() &&
                           real.compare(0, root_.size(), root_) == 0 && real[root_.size()] == '/');
}

bool DestinationTree::EnterDirectory(std::string* path, std::string* error) {
  struct stat st {};
  if (lstat(path->c_str(), &st) != 0) {
    if (errno != ENOENT || mkdir(path->c_str(), 0777) != 0) {
      *error = "cannot create the directory " + *path + ": " + LastSystemError();
      return false;
    }
    created_dirs_.push_back(*path);
  } else if (S_ISLNK(st.st_mode)) {
    // Following a link is fine as long as it stays inside.
    char* real = realpath(path->c_str(), nullptr);
    bool ok = real != nullptr && IsInside(real) && stat(real, &st) == 0 && S_ISDIR(st.st_mode);
    // Continuing from the real path keeps later parts from passing through this link again.
    if (ok) *path = real;
    free(real);
    if (!ok) {
      *error = *path + " leads outside the destination or is not a directory";
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    *error = "cannot create the directory " + *path + ": a file is in the way";
    return false;
  }
  return true;
}

bool DestinationTree::WriteLink(const std::string& dir, const std::string& name,
                                const std::string& target, std::string* error) {
  owner_.Check();
  std::string path = dir + "/" + name;
  std::error_code ec;
  // Resolves links in the part that exists and the rest by text, so a missing target is judged
  // too. From /out/a, ../../etc gives /etc, outside /out.
  fs::path resolved = fs::weakly_canonical(fs::path(dir) / target, ec);
  if (ec || !IsInside(resolved.string())) {
    *error = "link " + path + " -> " + target + " leads outside the destination";
    return false;
  }
  // Asked before ClearForItem, which may remove an empty directory here; such a path held
  // something and is not recorded as created.
  const bool is_new = !Exists(path);
  if (!ClearForItem(path, error)) return false;
  // symlink fails on an existing name, unlike rename, so the old item goes first.
  if (Exists(path) && unlink(path.c_str()) != 0) {
    *error = "cannot replace " + path + ": " + LastSystemError();
    return false;
  }
  if (symlink(target.c_str(), path.c_str()) != 0) {
    *error = "cannot create the link " + path + ": " + LastSystemError();
    return false;
  }
  if (is_new) created_items_.insert(path);
  // The link may have replaced an empty directory, so the remembered last directory may no longer
  // hold.
  last_dir_key_.clear();
  links_.push_back(path);
  return true;
}

bool DestinationTree::Finish(std::string* error) {
  owner_.Check();
  // Deepest last in archive order is not guaranteed; applying in reverse covers the usual
  // parent-before-child order, and a child's times never change its parent's.
  for (auto it = dir_times_.rbegin(); it != dir_times_.rend(); ++it) {
    utimensat(AT_FDCWD, it->path.c_str(), it->times, AT_SYMLINK_NOFOLLOW);
  }
  bool ok = true;
  for (const std::string& link : links_) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) continue;  // replaced since
    fs::path target = fs::read_symlink(link, ec);
    if (ec) continue;
    fs::path resolved = fs::weakly_canonical(fs::path(link).parent_path() / target, ec);
    if (ec || IsInside(resolved.string())) continue;  // a loop leads nowhere
    unlink(link.c_str());
    // Only the first bad link is reported, but the loop goes on to remove later ones.
    if (ok) *error = "link " + link + " -> " + target.string() + " leads outside the destination";
    ok = false;
  }
  return ok;
}

}  // namespace kivelo
