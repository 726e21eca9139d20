// Windows command lines: the same rules wherever the installer runs, so that a program started
// here sees the arguments a Windows program would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivelo::platform {

// Arguments of a Windows command line by the C runtime's rules: the program name ends at the
// first blank outside quotation marks, which only group there (backslashes are plain);
// afterwards 2n backslashes before a quotation mark give n backslashes and toggle quoting,
// 2n+1 give n backslashes and a literal quotation mark, and a doubled quotation mark inside
// quotes gives one literal quotation mark.
std::vector<std::u16string> ParseCommandLine(std::u16string_view command_line);

}  // namespace kivelo::platform
