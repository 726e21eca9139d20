// What the destination tree does the same way on every system; the file operations under it
// are in destination_tree_{posix,win}.cpp (destination_tree_internal.h).
#include "extract/destination_tree.h"

#include <algorithm>

#include "extract/destination_tree_internal.h"

namespace kivelo {

// Puts archive items on disk by rename rather than piece by piece, and keeps the records needed to
// take an extraction back. WriteFile takes a directory path such as MakeDirectory returns, streams
// the item into a part file there and renames that over the target. Paths new to the disk go into
// created_items_, which RemoveCreated works through together with created_dirs_. These calls share
// that state without a lock, so each checks the owning thread first.
bool Before(const timespec& a, const timespec& b) {
  // Nanoseconds count only when the seconds tie: {5, 900} comes before {6, 0}, and equal times are
  // not before each other.
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Slot 0 is access, slot 1 modification; kTimeUnset in the nanoseconds marks a time the archive
// does not state.
void StoredTimes(archive_entry* entry, timespec times[2]) {
  times[0] = {0, kTimeUnset};
  times[1] = {0, kTimeUnset};
  if (archive_entry_atime_is_set(entry)) {
    times[0] = {archive_entry_atime(entry), archive_entry_atime_nsec(entry)};
  }
  if (archive_entry_mtime_is_set(entry)) {
    times[1] = {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
  }
}

DataResult DestinationTree::WriteFile(archive* a, archive_entry* entry, const std::string& dir,
                                      const std::string& name,
                                      const std::function<bool(uint64_t)>& admit,
                                      std::string* error) {
  owner_.Check();
  const std::string target = JoinItemPath(dir, name);
  // Asked before the disk is touched: a file already there is being replaced, so its path is not
  // recorded as created here.
  const bool is_new = !Exists(target);
  if (!ClearForItem(target, error)) return DataResult::kWriteFailed;
  RemoveLeftovers(dir);
  std::optional<PartFile> part = PartFile::Create(dir, error);
  if (!part) return DataResult::kWriteFailed;
  // `why` is made before the part file goes, so it holds the failure's own text.
  auto fail = [&](std::string why, DataResult result) {
    part.reset();
    *error = std::move(why);
    return result;
  };

  // An end offset, not a sum of block sizes: a single block of 100 bytes at offset 4096 gives
  // 4196. If the header states 10000, Extend then supplies the rest.
  int64_t end = 0;
  switch (DataResult result = WriteEntryData(
              a, entry, admit,
              [&](const void* block, size_t size, int64_t offset) {
                return part->Write(block, size, offset);
              },
              &end)) {
    case DataResult::kDamaged:
      return fail("cannot decode: " + ArchiveErrorText(a), result);
    case DataResult::kWriteFailed:
      return fail("cannot write " + target + ": " + LastSystemError(), result);
    case DataResult::kTooLarge:
      return fail(std::to_string(end) + " bytes of it written", result);
    case DataResult::kDone:
      break;
  }
  // A sparse tail arrives as no block at all.
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > end &&
      !part->Extend(archive_entry_size(entry))) {
    return fail("cannot write " + target + ": " + LastSystemError(), DataResult::kWriteFailed);
  }
  // Done after the last write, which would move the modification time, and before the rename, so
  // the target name never shows provisional attributes.
  if (!part->SetAttributes(entry)) {
    return fail("cannot set the attributes of " + target + ": " + LastSystemError(),
                DataResult::kWriteFailed);
  }
  // Renamed while still open and held, so that no sweep takes it for a leftover in between.
  if (!part->RenameOver(target)) {
    return fail("cannot replace " + target + ": " + LastSystemError(), DataResult::kWriteFailed);
  }
  if (is_new) created_items_.insert(target);
  if (!part->Close()) {
    *error = "cannot write " + target + ": " + LastSystemError();
    RemoveItem(target);
    return DataResult::kWriteFailed;
  }
  return DataResult::kDone;
}

std::optional<std::string> DestinationTree::MakeDirectory(const std::vector<std::string>& parts,
                                                          size_t count, std::string* error) {
  owner_.Check();
  std::string key;
  // Only the first `count` parts matter: {"a", "b", "c"} with count 2 gives "/a/b".
  for (size_t i = 0; i < count; ++i) key += "/" + parts[i];
  if (key == last_dir_key_ && !last_dir_.empty()) return last_dir_;

  std::string path = root_;
  for (size_t i = 0; i < count; ++i) {
    path = JoinItemPath(path, parts[i]);
    // Takes the path by pointer, so the next part is joined to whatever it leaves there.
    if (!EnterDirectory(&path, error)) return std::nullopt;
  }
  last_dir_key_ = key;
  last_dir_ = path;
  return path;
}

// A missing path or a plain file passes untouched, the file being left for the rename to replace;
// a directory gives way only when empty.
bool DestinationTree::ClearForItem(const std::string& path, std::string* error) {
  if (!IsDirectory(path)) return true;
  if (!RemoveEmptyDirectory(path)) {
    *error = "cannot replace " + path + ": " + LastSystemError();
    return false;
  }
  last_dir_key_.clear();
  return true;
}

void DestinationTree::RememberDirectoryTimes(const std::string& dir, archive_entry* entry) {
  DirTimes t{dir, {}};
  StoredTimes(entry, t.times);
  if (t.times[0].tv_nsec == kTimeUnset && t.times[1].tv_nsec == kTimeUnset) return;
  dir_times_.push_back(std::move(t));
}

// Returns the outermost directory first: for "/x/a/b/" where only "/x" exists, the result is
// "/x/a", "/x/a/b".
std::vector<std::string> DestinationTree::MissingDirectories(std::string host_root) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  while (host_root.size() > 1 && separator(host_root.back())) host_root.pop_back();
  std::vector<std::string> missing;
  while (!host_root.empty() && !Exists(host_root)) {
    missing.push_back(host_root);
    auto cut = std::find_if(host_root.rbegin(), host_root.rend(), separator);
    // A relative path with no separator left has no parent to test.
    if (cut == host_root.rend()) break;
    host_root.erase(std::prev(cut.base()), host_root.end());
  }
  std::reverse(missing.begin(), missing.end());
  return missing;
}

void DestinationTree::RemoveCreated() {
  owner_.Check();
  // Files go first, since the directories below are removed only if empty; one that still holds
  // something else stays.
  for (const std::string& item : created_items_) RemoveItem(item);
  created_items_.clear();
  // Latest first: a directory's children were made after it.
  for (auto it = created_dirs_.rbegin(); it != created_dirs_.rend(); ++it) {
    RemoveEmptyDirectory(*it);
  }
  created_dirs_.clear();
  last_dir_key_.clear();
}

}  // namespace kivelo
