// Text helpers: UTF-16/UTF-8 conversion, path texts, GUID text, list splitting and the
// C runtime's lenient number readings. None of them touches the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo {

// Invalid sequences become U+FFFD; the result ends at the first null, as the Windows
// converter's zero-terminated output does.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);

// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}": the third group in lower case, the rest upper case;
// empty when no GUID can be made.
std::u16string NewGuidText();

std::u16string AddBackslash(std::u16string_view text);    // "" stays ""
std::u16string StripBackslash(std::u16string_view text);  // drops one trailing '\'
std::u16string StripSlash(std::u16string_view text);      // drops one trailing '/'
std::u16string ToBackslashes(std::u16string_view text);
std::u16string NormalizeDirPath(
    std::u16string_view text);  // StripBackslash, StripSlash, ToBackslashes

// Pieces between separators; an empty text gives none, an empty separator the whole text, and
// the piece after the last separator is kept only when it is not empty.
std::vector<std::u16string> SplitText(std::u16string_view text, std::u16string_view separator);

// The C runtime's readings: leading white space, an optional sign, decimal digits up to the
// first other character; 0 when there are none. Out-of-range values saturate (32-bit forms
// as the runtime's 32-bit conversion does).
int64_t LeadingInt64(std::string_view text);     // _atoi64
int64_t LeadingInt64(std::u16string_view text);  // _wtoi64
int32_t LeadingInt32(std::u16string_view text);  // _wtoi, _wtol

}  // namespace kivelo
