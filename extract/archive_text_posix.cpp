#include <locale.h>

#include "extract/archive_reader.h"
#include "extract/archive_text.h"

namespace kivelo {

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

int OpenArchiveFile(archive* a, const std::string& host_path, size_t block_size) {
  return archive_read_open_filename(a, host_path.c_str(), block_size);
}

// Under the UTF-8 locale of ScopedUtf8Locale the narrow names are UTF-8.
std::optional<std::string> EntryPathText(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  if (path == nullptr) path = archive_entry_pathname_utf8(entry);
  if (path == nullptr) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> EntryLinkText(archive_entry* entry) {
  const char* target = archive_entry_symlink(entry);
  if (target == nullptr) target = archive_entry_symlink_utf8(entry);
  if (target == nullptr) return std::nullopt;
  return std::string(target);
}

}  // namespace kivelo
