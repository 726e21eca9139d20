#include <windows.h>
// After windows.h:
#include <io.h>
#include <shellapi.h>

#include "app/console.h"
#include "platform/utf.h"

namespace kivelo {
namespace {

UINT g_previous_code_page = 0;  // the attached console's, while ours is UTF-8

bool IsUsable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::u16string Utf16(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

}  // namespace

bool CommandLineArguments(int, char**, std::vector<std::string>* args, std::string* error) {
  args->clear();
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    *error = "the command line cannot be read";
    return false;
  }
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    const std::u16string text = Utf16(wide[i]);
    // A lone surrogate has no UTF-8 form: it would become a replacement character.
    ok = platform::IsWellFormedUtf16(text);
    if (ok) {
      args->push_back(platform::ToUtf8(text));
    } else {
      *error = "argument " + std::to_string(i) + " is not valid UTF-16 text";
    }
  }
  LocalFree(wide);
  return ok;
}

void ConnectConsole() {
  const bool out = IsUsable(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = IsUsable(GetStdHandle(STD_ERROR_HANDLE));
  // A GUI program gets no console of its own; one started from a command prompt may write to
  // that prompt's. (The prompt does not wait for a GUI program: `start /wait` does.)
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) (void)std::freopen("CONOUT$", "w", stdout);
    if (!err) (void)std::freopen("CONOUT$", "w", stderr);
  }
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
      GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
    g_previous_code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
}

void RestoreConsole() {
  if (g_previous_code_page != 0) SetConsoleOutputCP(g_previous_code_page);
  g_previous_code_page = 0;
}

bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode);
}

bool AppendStderrTo(const std::string& path) {
  const std::u16string wide = platform::ToUtf16(path);
  return _wfreopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"a", stderr) != nullptr;
}

}  // namespace kivelo
