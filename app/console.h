// What the process entry needs of the system's command line and standard streams. One source
// per system: console_posix.cpp, console_win.cpp. Main thread, before other threads start.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kivelo {

// The arguments after the program's name, in UTF-8. On Linux they are decoded from the
// character set of the user's locale (UTF-8 for the C locale); on Windows they are read from
// the wide command line: `argv` there is in the ANSI code page, which loses what it cannot
// spell. An argument that is not valid text there is refused, never guessed at or replaced
// (a directory named with a replacement character is another directory): false, with `error`
// saying which argument and why.
bool CommandLineArguments(int argc, char** argv, std::vector<std::string>* args,
                          std::string* error);

// Makes the unattended mode's output reach its caller. On Linux nothing is needed. The Windows
// program is a GUI program: streams its caller redirected (a file, a pipe) are used as they
// are; the others are connected to the console of the process that started it, when it has
// one (a command prompt). Console text is then written as UTF-8. Call once, before the first
// output; RestoreConsole() undoes the code page change before the process ends.
void ConnectConsole();
void RestoreConsole();

// True when `stream` is an interactive terminal (a console window on Windows): the progress
// bar is drawn there, plain lines everywhere else.
bool IsTerminal(std::FILE* stream);

// Reopens stderr to append to the file `path` (UTF-8, relative to the working directory).
// False when the file cannot be opened; stderr is then unusable.
bool AppendStderrTo(const std::string& path);

}  // namespace kivelo
