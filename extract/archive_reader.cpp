#include "extract/archive_reader.h"

#include <algorithm>

#include "extract/archive_text.h"

namespace kivelo {
namespace {

constexpr ArchiveFormat kProbeOrder[] = {ArchiveFormat::k7z, ArchiveFormat::kLzma,
                                         ArchiveFormat::kCab, ArchiveFormat::kZip};
constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

std::string ArchiveErrorText(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "";
}

ArchiveHandle OpenArchiveAs(ArchiveFormat format, const ArchiveSource& source, std::string* error) {
  ArchiveHandle a(archive_read_new());
  if (!a) {
    *error = "out of memory";
    return nullptr;
  }
  switch (format) {
    case ArchiveFormat::k7z:
      archive_read_support_format_7zip(a.get());
      break;
    case ArchiveFormat::kLzma:
      // A bare stream: the lzma filter under the one-item raw format.
      archive_read_support_filter_lzma(a.get());
      archive_read_support_format_raw(a.get());
      break;
    case ArchiveFormat::kCab:
      archive_read_support_format_cab(a.get());
      break;
    case ArchiveFormat::kZip:
      // The central directory is authoritative; the file is seekable.
      archive_read_support_format_zip_seekable(a.get());
      break;
  }
  int opened = source.data != nullptr ? archive_read_open_memory(a.get(), source.data, source.size)
                                      : OpenArchiveFile(a.get(), source.host_path, kReadBlock);
  if (opened != ARCHIVE_OK) {
    *error = ArchiveErrorText(a.get());
    return nullptr;
  }
  return a;
}

std::optional<ProbedArchive> ProbeArchive(const ArchiveSource& source, std::string* error) {
  std::string first_error;
  for (ArchiveFormat format : kProbeOrder) {
    std::string open_error;
    ArchiveHandle a = OpenArchiveAs(format, source, &open_error);
    if (a) {
      archive_entry* entry = nullptr;
      int r = archive_read_next_header(a.get(), &entry);
      bool readable = r == ARCHIVE_OK || r == ARCHIVE_WARN ||
                      (r == ARCHIVE_EOF && format != ArchiveFormat::kLzma);
      // The raw reader takes any file; only a real lzma stream under it counts.
      if (readable && format == ArchiveFormat::kLzma) {
        readable = archive_filter_code(a.get(), 0) == ARCHIVE_FILTER_LZMA;
      }
      if (readable) return ProbedArchive{format, std::move(a), r, entry};
      open_error = ArchiveErrorText(a.get());
    }
    if (first_error.empty()) first_error = open_error;
  }
  *error = "no 7z, lzma, cab or zip reader opens it";
  if (!first_error.empty()) *error += " (7z: " + first_error + ")";
  return std::nullopt;
}

std::optional<std::string> EntryPath(ArchiveFormat format, archive_entry* entry,
                                     const std::string& archive_host_path) {
  if (format == ArchiveFormat::kLzma) {
    // Host paths are Windows paths on Windows; no file name holds a backslash on either.
    std::string name = archive_host_path.substr(archive_host_path.find_last_of("/\\") + 1);
    size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name + "~";
  }
  return EntryPathText(entry);
}

uint64_t StatedSize(archive_entry* entry) {
  return archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
             ? static_cast<uint64_t>(archive_entry_size(entry))
             : 0;
}

DataResult WriteEntryData(archive* a, archive_entry* entry,
                          const std::function<bool(uint64_t)>& admit,
                          const std::function<bool(const void*, size_t, int64_t)>& write,
                          int64_t* end) {
  *end = 0;
  // A reader may hand out more than the header states (zip's deflate runs to the end of its
  // stream and compares only then); an item with no stated size is bounded by `admit` alone.
  const bool stated = archive_entry_size_is_set(entry) != 0;
  const uint64_t limit = StatedSize(entry);
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return DataResult::kDone;
    // A checksum mismatch comes as a warning after the data: the file is not what was stored.
    if (r != ARCHIVE_OK) return DataResult::kDamaged;
    if (size == 0) continue;
    if (offset < 0) return DataResult::kDamaged;
    if (stated && static_cast<uint64_t>(offset) + size > limit) return DataResult::kTooLarge;
    if (!admit(size)) return DataResult::kTooLarge;
    if (!write(block, size, offset)) return DataResult::kWriteFailed;
    *end = std::max<int64_t>(*end, offset + static_cast<int64_t>(size));
  }
}

std::optional<std::string> EntryLinkTarget(archive_entry* entry) {
  std::optional<std::string> text = EntryLinkText(entry);
  if (!text) return std::nullopt;
  std::replace(text->begin(), text->end(), '\\', '/');
  return text;
}

}  // namespace kivelo
