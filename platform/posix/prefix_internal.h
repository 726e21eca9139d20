// Shared between the POSIX and Linux sources of the platform layer; not part of its interface.
#pragma once

#include <string>
#include <string_view>

namespace kivelo::platform {

// Writes drives.ini with C: and Z: unless the prefix already has one.
void WriteDefaultDriveMap(const std::string& prefix);

// Saves a GLib key file atomically and frees it; the settings files of the prefix use it.
bool SaveKeyFile(struct _GKeyFile* key_file, const std::string& path);

// Removes from the registry folder the new files (".kivelo-new-<16 hex>") of hive writers that
// were killed before renaming them over their hive. A writer holds its hive's lock
// exclusively from its new file to the rename, so this runs only while it holds every hive's
// lock, taken without waiting: false, with nothing removed, when a hive is in use (a later
// process removes them) or the folder cannot be read. The first change of a hive in a
// process calls it.
bool RemoveDeadHiveWriterFiles();

}  // namespace kivelo::platform

namespace kivelo::platform {

// An flock (linux/file_lock_linux.cpp) on a lock file beside the data it guards (the data file
// itself is replaced by rename, so it cannot carry the lock). Released by the destructor. Without
// `wait`, a lock another holder keeps is not taken (locked() is false).
class FileLock {
 public:
  FileLock(const std::string& lock_path, bool exclusive, bool wait = true);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace kivelo::platform
