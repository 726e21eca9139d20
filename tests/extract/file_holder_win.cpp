// Holds a file open as a virus scanner or the search indexer would, sharing reading only (no
// writing, no deleting, so no renaming over it), for the milliseconds given; makes
// "<file>.held" once it holds it, so that a test knows when to begin.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const std::wstring marker = std::wstring(argv[1]) + L".held";
  HANDLE held = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(held);
  Sleep(DWORD(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
