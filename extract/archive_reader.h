// The libarchive side of an extraction: finding an archive's format and reading item names
// in UTF-8 whatever the process locale is. Reentrant.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kivelo {

// The formats tried, in this order; the first that reads the file wins.
enum class ArchiveFormat { k7z, kLzma, kCab, kZip };

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveReadFree>;

// Item names come out of libarchive in the thread's locale; this makes it UTF-8 on the
// calling thread for the guard's lifetime, without touching other threads.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale();
  ~ScopedUtf8Locale();
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  // The system's own locale state stays in the source: no host type in this header.
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// libarchive's text for the last error of `a`; empty when it gives none.
std::string ArchiveErrorText(archive* a);

// Where an archive's bytes come from: a host file, or a buffer in memory (not owned; it must
// outlive every reader opened on it). A buffer's `host_path` is only a name standing for the
// file's (see EntryPath).
struct ArchiveSource {
  std::string host_path;
  const void* data = nullptr;
  size_t size = 0;
};

// The reader of the first format of the order that opens `source` and reads its first
// header, with that header's result (ARCHIVE_OK or ARCHIVE_WARN with the entry, ARCHIVE_EOF
// for an archive without items): reading goes on from there, so the headers are not read
// twice. Empty, with the first reader's error in `error`, when none does.
struct ProbedArchive {
  ArchiveFormat format;
  ArchiveHandle reader;
  int first_result;
  archive_entry* first_entry;
};
std::optional<ProbedArchive> ProbeArchive(const ArchiveSource& source, std::string* error);

// A reader for exactly `format`, opened on `source`. Null, with the reason, on failure.
ArchiveHandle OpenArchiveAs(ArchiveFormat format, const ArchiveSource& source, std::string* error);

// The item's stored path in UTF-8. A bare lzma stream has no names; its one item is named
// after the archive file without its extension (with "~" added when it has none).
std::optional<std::string> EntryPath(ArchiveFormat format, archive_entry* entry,
                                     const std::string& archive_host_path);

// Hands the current item's data to `write` (block, size, offset) block by block, in order.
// Each block is first offered to `admit` with its size: false refuses it (kTooLarge), as does
// a block that would end past the size `entry` states, so nothing past either is written.
// `*end` is where the last block ended (a sparse tail comes as no block at all).
enum class DataResult { kDone, kDamaged, kWriteFailed, kTooLarge };
DataResult WriteEntryData(archive* a, archive_entry* entry,
                          const std::function<bool(uint64_t)>& admit,
                          const std::function<bool(const void*, size_t, int64_t)>& write,
                          int64_t* end);

// The size `entry` states, 0 when it states none (or a negative one).
uint64_t StatedSize(archive_entry* entry);

// A link item's target in UTF-8, backslashes read as separators.
std::optional<std::string> EntryLinkTarget(archive_entry* entry);

}  // namespace kivelo
