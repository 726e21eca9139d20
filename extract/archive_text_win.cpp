#include <string_view>

#include "extract/archive_reader.h"
#include "extract/archive_text.h"
#include "platform/utf.h"

namespace kivelo {
namespace {

// libarchive's narrow calls give names in the ANSI code page here (NULL for any character
// outside it); its wide calls give them whole.
std::optional<std::string> FromWide(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  std::u16string_view units(reinterpret_cast<const char16_t*>(text));
  // A lone surrogate has no UTF-8 form: such a name cannot be written as stored.
  if (!platform::IsWellFormedUtf16(units)) return std::nullopt;
  return platform::ToUtf8(units);
}

}  // namespace

// Names come out wide on Windows: no locale to set.
struct ScopedUtf8Locale::Saved {};
ScopedUtf8Locale::ScopedUtf8Locale() = default;
ScopedUtf8Locale::~ScopedUtf8Locale() = default;

int OpenArchiveFile(archive* a, const std::string& host_path, size_t block_size) {
  std::u16string wide = platform::ToUtf16(host_path);
  return archive_read_open_filename_w(a, reinterpret_cast<const wchar_t*>(wide.c_str()),
                                      block_size);
}

std::optional<std::string> EntryPathText(archive_entry* entry) {
  return FromWide(archive_entry_pathname_w(entry));
}

std::optional<std::string> EntryLinkText(archive_entry* entry) {
  return FromWide(archive_entry_symlink_w(entry));
}

}  // namespace kivelo
