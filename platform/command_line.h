// Windows command lines: the same rules wherever the installer runs, so that a program started
// here sees the arguments a Windows program would. One builder writes every command line the
// installer starts a program with; the parser reads them back as the C runtime would.
#pragma once

#include <optional>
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

// The command line that ParseCommandLine reads back as `program` followed by `args`, exactly:
// the program name always in quotation marks (it has no escapes, so a name holding a quotation
// mark cannot be written: nullopt), each argument quoted and escaped only where it needs it.
// `raw_tail`, when not empty, is appended after one blank as it is: for a program that reads
// its own raw line, such as a setup's "/D=<dir>", which must come last and unquoted (the
// caller vouches that it holds no quotation mark meant as syntax).
std::optional<std::u16string> BuildCommandLine(std::u16string_view program,
                                               const std::vector<std::u16string>& args,
                                               std::u16string_view raw_tail = {});

// `command_line` with its program name replaced by `program`, quoted; the rest as it is. What
// a started program finds as its own command line.
std::u16string ReplaceProgramName(std::u16string_view program, std::u16string_view command_line);

}  // namespace kivelo::platform
