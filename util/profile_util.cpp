/*
 * Looks up one value in an INI file by reading the whole file, decoding it to UTF-16 and walking
 * its lines once. Nothing is cached, so each lookup reads the file again. A missing file arrives
 * as an empty buffer, which decodes to no lines and so ends at the fallback without a case of its
 * own.
 */
#include "util/profile_util.h"

#include <cstdio>

#include "platform/utf.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr size_t kMaxValue = 259;

std::u16string Decode(const ByteBuffer& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string text;
    // Low byte first. The bound drops an odd byte at the end, so FF FE 41 00 42 gives "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
  }
  std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A mark left in place would stick to the first line and hide a section header there.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  return platform::ToUtf16(utf8);
}

std::u16string_view Trim(std::u16string_view s) {
  // Includes the carriage return, since the lines are split at the line feed alone.
  constexpr std::u16string_view kBlanks = u" \t\r\v\f";
  size_t a = s.find_first_not_of(kBlanks);
  if (a == std::u16string_view::npos) return {};
  size_t b = s.find_last_not_of(kBlanks);
  return s.substr(a, b - a + 1);
}

bool HasDriveRoot(std::u16string_view path) {
  return path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return platform::FoldCase(a) == platform::FoldCase(b);
}

}  // namespace

std::u16string ReadProfileString(std::u16string_view path, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view fallback) {
  // A path without its drive (a data directory that came out empty) would be read from
  // wherever the process stands: the fallback instead.
  if (!HasDriveRoot(path)) {
    std::fprintf(stderr, "kivelo profile: \"%s\" has no drive; not read\n",
                 platform::ToUtf8(path).c_str());
    return std::u16string(fallback);
  }
  std::u16string text = Decode(ReadWholeFile(path));
  bool in_section = false;
  bool seen_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      // A header without its closing bracket takes the rest of the line as its name.
      size_t close = line.find(u']');
      std::u16string_view name = Trim(line.substr(
          1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
      // Only the first section of a name is read.
      in_section = !seen_section && SameName(name, section);
      seen_section = seen_section || in_section;
      continue;
    }
    if (!in_section) continue;
    // The first equals sign splits the line, so "a=b=c" gives key "a" and value "b=c".
    size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos || !SameName(Trim(line.substr(0, eq)), key)) continue;
    std::u16string_view value = Trim(line.substr(eq + 1));
    // Quotes go after trimming, so blanks inside them survive. The size test keeps a lone quote as
    // it is; without it the length below would wrap around.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::u16string(value.substr(0, kMaxValue));
  }
  return std::u16string(fallback);
}

}  // namespace kivelo
