// A stand-in for a setup program: it writes its raw command line, as Windows gives it
// (GetCommandLineW), in UTF-16 to "<its own path>.line", for the tests to compare.
#include <windows.h>

#include <cwchar>
#include <iterator>
#include <string>

int wmain() {
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
  if (n == 0 || n >= std::size(self)) return 2;
  const std::wstring out = std::wstring(self, n) + L".line";
  HANDLE file = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const wchar_t* line = GetCommandLineW();
  DWORD written = 0;
  const DWORD bytes = DWORD(std::wcslen(line) * sizeof(wchar_t));
  const bool ok = WriteFile(file, line, bytes, &written, nullptr) && written == bytes;
  CloseHandle(file);
  return ok ? 0 : 4;
}
