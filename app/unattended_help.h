// The part of the --help text that differs between systems; internal to app/.
#pragma once

namespace kivelo {

// How directories are named and what the caller of the program needs to know on this system;
// ends with a newline.
extern const char kSystemHelp[];

}  // namespace kivelo
