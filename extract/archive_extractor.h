// Extraction of one archive file into a directory, over libarchive. The format is found from
// the content, in the order 7z, lzma, cab, zip; the file name plays no part. No password is
// ever given, so encrypted items fail.
//
// What lands on disk: every item is written relative to the destination, missing directories
// are created, and nothing is ever written outside it (absolute paths, drive letters, ".."
// and links leading outside fail the archive with a diagnostic). A file is written under a
// temporary name beside its target and renamed over it only when complete, so a failed item
// (damaged, truncated, encrypted) leaves no partial file, and the file it would have replaced
// stays as it was. Applied from the archive: the modification and access times (creation
// time has no equivalent here), and for files the permissions 0644, or 0755 when the stored
// mode has an execute bit, with the write bits cleared for read-only items. Directories keep
// the default mode and get their stored times once everything below them is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "extract/extract_callback.h"
#include "platform/thread_checker.h"

namespace kivelo {

// Stable numbers; 0 is success. Add new values only at the end.
enum class ExtractStatus : int {
  kOk = 0,
  kBadPath = 1,      // the archive or destination path cannot be translated
  kCannotOpen = 2,   // missing, unreadable, or no format reads it
  kUnsafeItem = 3,   // an item would land outside the destination
  kEncrypted = 4,    // an item needs a password
  kDamaged = 5,      // the data cannot be decoded (damaged, truncated, unsupported method)
  kWriteFailed = 6,  // a directory or file cannot be created, replaced or written
  kStopped = 7,      // the callback asked to stop
};

// One extraction of one archive. Bound to the calling thread; Extract blocks until done.
class ArchiveExtractor {
 public:
  // `archive_path` is a Windows path.
  explicit ArchiveExtractor(std::u16string archive_path);

  // Extracts every item below `dest_dir` (a Windows path, created when missing). `callback`
  // may be null for no notifications. Each failure prints one line on stderr saying why; items
  // written before a failure stay in place.
  ExtractStatus Extract(std::u16string_view dest_dir, ExtractCallback* callback);

 private:
  std::u16string archive_path_;
  platform::ThreadChecker owner_{"ArchiveExtractor", platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
