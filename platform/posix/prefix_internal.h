// Shared between the POSIX sources of the platform layer; not part of its interface.
#pragma once

#include <string>
#include <string_view>

namespace kivelo::platform {

// True when the deepest drive whose host directory holds the absolute, link-free host path is
// one of the prefix's own, not one bound to the host's root ("/", the default Z:).
bool IsOnOwnDrive(std::string_view host_path);

// Writes drives.ini with C: and Z: unless the prefix already has one.
void WriteDefaultDriveMap(const std::string& prefix);

// Saves a GLib key file atomically and frees it; the settings files of the prefix use it.
bool SaveKeyFile(struct _GKeyFile* key_file, const std::string& path);

}  // namespace kivelo::platform

namespace kivelo::platform {

// An flock on a lock file beside the data it guards (the data file itself is replaced by
// rename, so it cannot carry the lock). Released by the destructor.
class FileLock {
 public:
  FileLock(const std::string& lock_path, bool exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace kivelo::platform
