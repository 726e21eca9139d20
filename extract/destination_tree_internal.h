// The per-system part of the destination tree (destination_tree_{posix,win}.cpp), under the
// rules that destination_tree.cpp writes once. Internal to the destination tree's sources.
#pragma once

#include <archive_entry.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kivelo {

// Temporary names of files being written; a leftover one (its writer gone) is swept by the
// next write into its directory.
inline constexpr char kPartPrefix[] = ".kivelo-part-";

// The system's text of the calling thread's last failure.
std::string LastSystemError();

// `dir` and `name` joined with the system's separator.
std::string JoinItemPath(const std::string& dir, const std::string& name);

// True when `a` is earlier than `b`.
bool Before(const timespec& a, const timespec& b);

// The tv_nsec of a time the archive does not store: the system's own "leave it" where it has
// one (each backend defines it).
extern const long kTimeUnset;
// The entry's stored access and modification times, kTimeUnset where it stores none.
void StoredTimes(archive_entry* entry, timespec times[2]);

// A new file beside an item's target, under a temporary name (kPartPrefix and a random part),
// renamed over the target once whole. It is held until renamed (Linux: an exclusive flock;
// Windows: open without delete sharing), so that no sweep takes it for a leftover. Destroyed
// before RenameOver succeeded, it is closed and removed. Move-only.
class PartFile {
 public:
  // A new part file in `dir`; nullopt, with the reason in `error`, when none can be made.
  static std::optional<PartFile> Create(const std::string& dir, std::string* error);
  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&&) = delete;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // Writes every byte at `offset`; false (LastSystemError) at the first failure.
  bool Write(const void* data, size_t size, int64_t offset);
  // Extends the file with zeros to `size` bytes (an archive's sparse tail).
  bool Extend(int64_t size);
  // The entry's stored times and what the system keeps of its permissions.
  bool SetAttributes(archive_entry* entry);
  // Gives the open file the target's name, replacing what is there (a file, or a link).
  bool RenameOver(const std::string& target);
  // Closes the renamed file: false when what was written may not all have reached it.
  bool Close();

 private:
  PartFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_;
  std::string path_;
  bool renamed_ = false;
};

}  // namespace kivelo
