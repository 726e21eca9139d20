// The Windows side of the file functions, beyond platform/anchored_path.h. Shared between the
// sources of platform/win; not part of the platform interface (callers use platform/files.h).
//
// A file is written to a new file of an unpredictable name in the same folder (CREATE_NEW:
// never an existing file or link) and moved over the target, which replaces a link standing
// there instead of writing through it; a reparse point (symbolic link, junction) or a file
// where a directory should be is a failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/anchored_path.h"

namespace kivelo::platform {

// True when the path (UTF-8) lies on a fixed, removable, RAM or optical drive: a process
// started from a network share or an unknown place is not the machine's own.
bool IsOnOwnDrive(std::string_view host_path);

// Walks to the directory without creating anything; false at a link or file on the way.
bool CheckDirectories(const AnchoredPath& dir);
// 16 hexadecimal digits from the system's random source, for names nobody can guess.
std::string RandomSuffix();

}  // namespace kivelo::platform
