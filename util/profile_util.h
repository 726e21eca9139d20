// Reading INI ("profile") files as the Windows profile-string reader does.
#pragma once

#include <string>
#include <string_view>

namespace kivelo {

// The value of `key` in `[section]` of the file at `path`: names compared without regard to
// case, the first section and key of a name win, blanks around names and values trimmed, one
// pair of enclosing quotes removed, at most 259 characters kept. `fallback` when the file,
// section or key is missing; a key present with no value gives the empty text. The file may
// be UTF-8 (with or without a byte-order mark) or UTF-16LE with a byte-order mark. A path
// that does not start with a drive ("C:\") is not read: `fallback`, with a diagnostic line.
std::u16string ReadProfileString(std::u16string_view path, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view fallback);

}  // namespace kivelo
