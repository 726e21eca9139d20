// UTF-16 <-> UTF-8 conversion at the library and file-system boundaries.
#pragma once

#include <string>
#include <string_view>

namespace kivelo::platform {

// Invalid sequences (lone surrogates, malformed UTF-8) become U+FFFD, as the Windows converter
// does; embedded nulls are kept. Callers that need "stop at the first null" cut themselves.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// True when `text` holds no lone surrogate, so ToUtf8 keeps it exactly.
bool IsWellFormedUtf16(std::u16string_view text);

// The halves of a surrogate pair, and whether text[i] is one without its other half.
bool IsHighSurrogate(char16_t c);
bool IsLowSurrogate(char16_t c);
bool IsLoneSurrogateAt(std::u16string_view text, size_t i);

// Simple case fold used for the case-insensitive names of Windows paths and registry keys.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

}  // namespace kivelo::platform
