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

// Walks to the directory without creating anything; false at a link or file on the way.
bool CheckDirectories(const AnchoredPath& dir);

}  // namespace kivelo::platform
