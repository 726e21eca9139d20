// This process and the user's folders. Remembered values are computed on first use and kept
// once they are not empty.
#pragma once

#include <string>

namespace kivelo {

bool IsWindowsVersionAtLeast(unsigned major, unsigned minor);

std::u16string ModuleFilePath();  // the installer's executable, a Windows path
std::u16string ModuleFileName();  // after the last backslash
std::u16string ModuleBaseName();  // ModuleFileName cut before its last '.'

std::u16string AppDataDir();    // roaming application data
std::u16string DocumentsDir();  // documents
std::u16string DesktopDir();    // read afresh at each call

}  // namespace kivelo
