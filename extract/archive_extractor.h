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
//
// How much it may write: at most the free space of the destination's drive, and, when the
// package's unpacked size is declared (SetDeclaredSize), at most twice that plus 32 MiB. The
// sizes the headers state are added up before the first byte is written; while writing, an
// item that decodes past its stated size, or a running total past the limit (an item that
// states no size), stops at once. Such an archive fails with kTooLarge, and what this
// extraction created is removed again: files and directories that were not there before it
// (files it replaced keep their new content; nothing else in the destination is touched).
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
  kTooLarge = 8,     // unpacks to more than its limit, or an item to more than it states
};

// One extraction of one archive. Bound to the calling thread; Extract blocks until done.
class ArchiveExtractor {
 public:
  // `archive_path` is a Windows path.
  explicit ArchiveExtractor(std::u16string archive_path);
  // An archive held in memory, read in place: `data` must stay valid until Extract returns.
  // `name` stands for its file name in messages (and names a bare lzma stream's one item).
  ArchiveExtractor(const uint8_t* data, size_t size, std::u16string name);

  // The unpacked size in bytes that the package is declared to have (the manifest's); 0 or
  // less declares none, and only the free space then bounds the extraction.
  void SetDeclaredSize(int64_t bytes) { declared_size_ = bytes; }

  // Extracts every item below `dest_dir` (a Windows path, created when missing). `callback`
  // may be null for no notifications. Each failure prints one line on stderr saying why; items
  // written before a failure stay in place, but for kTooLarge (see the top of this file).
  ExtractStatus Extract(std::u16string_view dest_dir, ExtractCallback* callback);

 private:
  std::u16string archive_path_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int64_t declared_size_ = 0;
  platform::ThreadChecker owner_{"ArchiveExtractor", platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
