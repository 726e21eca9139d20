// File names made from outside input (manifest keys and versions, names taken from URLs).
// Such a text is reduced to one harmless file-name component before any path is made of it, so
// that it can neither leave the folder it is joined to nor name a device. Reentrant.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kivelo {

// Longest name SafeFileName gives, in UTF-16 units: room is left below the system's 255 for
// what callers append (".temp", ".exe", a temporary name's digits).
inline constexpr size_t kMaxSafeNameLength = 100;

// `text` as one file-name component that is the same on Windows and in the platform layer:
// control characters, lone surrogates and the characters Windows refuses in a name
// (\ / : * ? " < > |) become '_', runs of dots become one dot (no ".."), leading dots and blanks
// go, the text is cut to kMaxSafeNameLength, trailing dots and blanks go (Windows drops them,
// so "X." would name "X"),
// and a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$; alone or before an
// extension) gets a '_' in front. Nullopt when nothing is left (an empty text, ".", "..").
// A name it gives comes back unchanged.
std::optional<std::u16string> SafeFileName(std::u16string_view text);

// True when `name` is already such a component: SafeFileName would give it back unchanged.
bool IsSafeFileName(std::u16string_view name);

// True when Windows would store and open `name` as exactly this one component, for names that
// are kept as they are (items of an archive) rather than reduced: no character Windows refuses
// in a name (controls, \ / : * ? " < > |; ':' would name a stream), no trailing dot or blank
// (Windows drops them, so two items could meet in one file), not a device name as SafeFileName
// knows them. Leading dots and inner runs of dots are ordinary names here.
bool IsStorableName(std::u16string_view name);

}  // namespace kivelo
