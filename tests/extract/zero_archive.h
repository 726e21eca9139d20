// Archives made at test time by libarchive's writer, for sizes too large to keep as fixtures:
// items of zeros compress to almost nothing, so tens of MiB unpacked take a few KiB.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kivelo::test {

struct ZeroItem {
  std::string name;
  int64_t size;
};

enum class ZeroFormat {
  k7z,        // every item's size is stated in the headers
  kBareLzma,  // one item, no stated size
  // Sizes stated as in k7z, in the container this system's test build can write: 7z, but zip on
  // Windows, where libarchive's 7z writer cannot make its temporary file under Wine (Linux
  // links a static libarchive whose zip writer needs libraries the tests do not link).
  kStatedSizes,
};

inline void Set7zFormat(archive* a) {
  archive_write_set_format_7zip(a);
  // The fastest of its methods; the ratio on zeros hardly differs.
  archive_write_set_format_option(a, "7zip", "compression", "deflate");
}

// See kStatedSizes.
inline void SetStatedSizesFormat(archive* a) {
#ifdef _WIN32
  archive_write_set_format_zip(a);
#else
  Set7zFormat(a);
#endif
}

// The archive's bytes; empty when libarchive cannot write it.
inline std::string MakeZeroArchive(ZeroFormat format, const std::vector<ZeroItem>& items) {
  std::string out;
  archive* a = archive_write_new();
  if (format == ZeroFormat::kBareLzma) {
    archive_write_set_format_raw(a);
    archive_write_add_filter_lzma(a);
    archive_write_set_filter_option(a, "lzma", "compression-level", "1");
  } else if (format == ZeroFormat::kStatedSizes) {
    SetStatedSizesFormat(a);
  } else {
    Set7zFormat(a);
  }
  auto append = [](archive*, void* data, const void* buffer, size_t size) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
    return static_cast<la_ssize_t>(size);
  };
  bool ok = archive_write_open(a, &out, nullptr, append, nullptr) == ARCHIVE_OK;
  const std::vector<char> zeros(1 << 20, 0);
  for (const ZeroItem& item : items) {
    if (!ok) break;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, item.size);
    ok = archive_write_header(a, entry) == ARCHIVE_OK;
    for (int64_t left = item.size; ok && left > 0;) {
      size_t n = left < int64_t(zeros.size()) ? size_t(left) : zeros.size();
      ok = archive_write_data(a, zeros.data(), n) == la_ssize_t(n);
      left -= int64_t(n);
    }
    archive_entry_free(entry);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  if (!ok) {
    const char* why = archive_error_string(a);
    std::fprintf(stderr, "libarchive cannot write the archive: %s\n", why ? why : "no reason");
  }
  archive_write_free(a);
  return ok ? out : std::string();
}

}  // namespace kivelo::test
