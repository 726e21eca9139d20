#include "extract/archive_reader.h"

#include <locale.h>

#include <algorithm>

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

// One locale object for the process, made once and never freed: extracting threads run side by
// side, and loading and unloading locale data per extraction would only repeat work.
static locale_t Utf8Locale() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

struct ScopedUtf8Locale::Saved {
  locale_t previous = nullptr;
};

ScopedUtf8Locale::ScopedUtf8Locale() {
  if (locale_t utf8 = Utf8Locale(); utf8 != nullptr) {
    saved_ = std::make_unique<Saved>();
    saved_->previous = uselocale(utf8);
  }
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
  if (saved_) uselocale(saved_->previous);
}

ArchiveHandle OpenArchiveAs(ArchiveFormat format, const std::string& host_path,
                            std::string* error) {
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
  if (archive_read_open_filename(a.get(), host_path.c_str(), kReadBlock) != ARCHIVE_OK) {
    *error = ArchiveErrorText(a.get());
    return nullptr;
  }
  return a;
}

std::optional<ArchiveFormat> ProbeArchiveFormat(const std::string& host_path, std::string* error) {
  std::string first_error;
  for (ArchiveFormat format : kProbeOrder) {
    std::string open_error;
    ArchiveHandle a = OpenArchiveAs(format, host_path, &open_error);
    if (a) {
      archive_entry* entry = nullptr;
      int r = archive_read_next_header(a.get(), &entry);
      bool readable = r == ARCHIVE_OK || r == ARCHIVE_WARN ||
                      (r == ARCHIVE_EOF && format != ArchiveFormat::kLzma);
      // The raw reader takes any file; only a real lzma stream under it counts.
      if (readable && format == ArchiveFormat::kLzma) {
        readable = archive_filter_code(a.get(), 0) == ARCHIVE_FILTER_LZMA;
      }
      if (readable) return format;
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
    std::string name = archive_host_path.substr(archive_host_path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name + "~";
  }
  const char* path = archive_entry_pathname(entry);
  if (path == nullptr) path = archive_entry_pathname_utf8(entry);
  if (path == nullptr) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> EntryLinkTarget(archive_entry* entry) {
  const char* target = archive_entry_symlink(entry);
  if (target == nullptr) target = archive_entry_symlink_utf8(entry);
  if (target == nullptr) return std::nullopt;
  std::string text(target);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace kivelo
