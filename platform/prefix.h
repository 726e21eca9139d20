// The prefix: the directory that holds all machine state of the emulated Windows machine
// (drive map, drive C, registry hives, settings). Thread-safe.
#pragma once

#include <string>

namespace kivelo::platform {

// Host path of the prefix: $KIVELO_PREFIX, else $XDG_DATA_HOME/kivelo/prefix, else
// ~/.local/share/kivelo/prefix. The first call for a given prefix in this process creates what
// is missing: drive map, drive C with the special folders, registry hives with the machine
// identifier. Read afresh at each call, so a test may point the variable elsewhere.
std::string PrefixDir();

// A file or folder inside the prefix.
std::string PrefixPath(const std::string& relative);

}  // namespace kivelo::platform
