// The disk side of an extraction: the destination directory and the items written into it,
// kept inside it by checking real paths, never only the text of the stored names. Bound to
// the extracting thread.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extract/archive_reader.h"
#include "platform/thread_checker.h"

namespace kivelo {

class DestinationTree {
 public:
  // Creates `host_root` (and its missing parents) when missing. Empty, with the reason, when
  // it cannot be made.
  static std::optional<DestinationTree> Open(const std::string& host_root, std::string* error);

  // The real host path of the directory made of the first `count` parts, created as needed.
  // Empty, with the reason, when a part is a file, or a link on the way resolves outside.
  std::optional<std::string> MakeDirectory(const std::vector<std::string>& parts, size_t count,
                                           std::string* error);

  // Writes the current entry's data to `dir`/`name`: into a temporary file beside it, renamed
  // over the target once whole. `admit` is asked before each block is written (see
  // WriteEntryData). kDone on success; any other result, with the reason, leaves no temporary
  // file and says whether reading, writing or a size limit failed. The first write into a
  // directory removes the temporary files that an extraction which ended without cleaning up
  // (killed, or its process ended under it) left there.
  DataResult WriteFile(archive* a, archive_entry* entry, const std::string& dir,
                       const std::string& name, const std::function<bool(uint64_t)>& admit,
                       std::string* error);

  // Makes `dir`/`name` a link to `target`, which must resolve inside the root as the disk is
  // now; it is checked again by CheckLinks.
  bool WriteLink(const std::string& dir, const std::string& name, const std::string& target,
                 std::string* error);

  // Stored times of a directory item, applied by Finish once nothing more is written below it.
  void RememberDirectoryTimes(const std::string& dir, archive_entry* entry);

  // Applies the remembered directory times, then checks every link written against the disk
  // as it ended up (a later item may have changed what a link passes through); links that
  // now lead outside are removed. False, with the reason, when there was one.
  bool Finish(std::string* error);

  // Removes what this tree created: files and links at paths that held nothing before it
  // wrote them, then the directories it made (the root's missing parents included), deepest
  // first and only when empty. Files it replaced stay as written; nothing else is touched.
  void RemoveCreated();

 private:
  explicit DestinationTree(std::string root) : root_(std::move(root)) {}
  // Opened on one thread, handed out by value: bound to the thread of its first write.
  platform::ThreadChecker owner_{"DestinationTree", platform::ThreadChecker::Bind::kOnFirstUse};
  bool IsInside(const std::string& real) const;
  // Per system: one step of MakeDirectory. Makes the directory at `*path` when nothing is
  // there (remembered in created_dirs_), or follows a link there that resolves to a directory
  // inside the root (`*path` becomes its real path). False, with the reason, when making it
  // fails, a file is in the way or the link leads outside.
  bool EnterDirectory(std::string* path, std::string* error);
  // Makes room for a new item at `path`: an empty directory there is removed; a non-empty one
  // makes the item fail. A file or link stays until the rename replaces it.
  bool ClearForItem(const std::string& path, std::string* error);
  // Once per directory: its leftover temporary files (see WriteFile).
  void RemoveLeftovers(const std::string& dir);
  // Per system: whether anything (a link included, not followed) is at `path`; whether a
  // directory is there (links not followed); removing a file or link (failures ignored);
  // removing a directory only when it is empty (false when it stays).
  static bool Exists(const std::string& path);
  static bool IsDirectory(const std::string& path);
  static void RemoveItem(const std::string& path);
  static bool RemoveEmptyDirectory(const std::string& path);
  // `host_root` and those of its parents that do not exist yet, outermost first.
  static std::vector<std::string> MissingDirectories(std::string host_root);

  struct DirTimes {
    std::string path;
    timespec times[2];
  };
  std::string root_;  // real path, no trailing slash
  std::string last_dir_key_;
  std::string last_dir_;
  std::vector<DirTimes> dir_times_;
  std::vector<std::string> links_;
  std::set<std::string> created_items_;    // files and links, for RemoveCreated
  std::vector<std::string> created_dirs_;  // in the order made
  timespec opened_{};
  std::set<std::string> swept_;
};

}  // namespace kivelo
