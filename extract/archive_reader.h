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

// The first format of the order whose reader opens `host_path` and reads its first header.
// Empty, with the first reader's error in `error`, when none does.
std::optional<ArchiveFormat> ProbeArchiveFormat(const std::string& host_path, std::string* error);

// A reader for exactly `format`, opened on `host_path`. Null, with the reason, on failure.
ArchiveHandle OpenArchiveAs(ArchiveFormat format, const std::string& host_path, std::string* error);

// The item's stored path in UTF-8. A bare lzma stream has no names; its one item is named
// after the archive file without its extension (with "~" added when it has none).
std::optional<std::string> EntryPath(ArchiveFormat format, archive_entry* entry,
                                     const std::string& archive_host_path);

// Hands the current item's data to `write` (block, size, offset) block by block, in order,
// and each written count to `on_bytes`. `*end` is where the last block ended (a sparse tail
// comes as no block at all).
enum class DataResult { kDone, kDamaged, kWriteFailed };
DataResult WriteEntryData(archive* a,
                          const std::function<bool(const void*, size_t, int64_t)>& write,
                          const std::function<void(uint64_t)>& on_bytes, int64_t* end);

// A link item's target in UTF-8, backslashes read as separators.
std::optional<std::string> EntryLinkTarget(archive_entry* entry);

}  // namespace kivelo
