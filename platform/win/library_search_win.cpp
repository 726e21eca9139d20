#include <windows.h>
// After windows.h:
#include <delayimp.h>

#include <cstring>
#include <string>

#include "platform/library_search.h"

namespace kivelo::platform {
namespace {

// SetDefaultDllDirectories and the LOAD_LIBRARY_SEARCH_* flags come with Windows 8 and with
// update KB2533623 on Windows 7: looked up, so that the program still starts without them.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
}

// A delay-loaded import's DLL, from the system folder only. With the search flags: the same
// search for the libraries it needs in turn. Without them: by its full path, and with the
// altered search order, in which the DLL's own folder (the system folder) takes the place of
// the program's.
HMODULE LoadSystemLibrary(const char* name) {
  const std::wstring wide_name(name, name + std::strlen(name));  // the import table's ASCII
  if (FindSetDefaultDllDirectories() != nullptr)
    return LoadLibraryExW(wide_name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(dir, n) + L"\\" + wide_name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC WINAPI DelayLoadNotification(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
    return nullptr;
  HMODULE module = LoadSystemLibrary(info->szDll);
  if (module == nullptr) {
    // A null result would make the helper look the name up itself, in the program's folder
    // first where the search is not restricted: the failure the helper would raise is raised
    // here instead, as when the DLL is missing.
    info->dwLastError = GetLastError();
    ULONG_PTR arguments[] = {reinterpret_cast<ULONG_PTR>(info)};
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, arguments);
  }
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

bool RestrictLibrarySearch() {
  SetDefaultDllDirectoriesFunction restrict_search = FindSetDefaultDllDirectories();
  if (restrict_search != nullptr && restrict_search(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  // What an older system allows: at least the current folder (where a shortcut or a command
  // prompt started the program) leaves the search.
  SetDllDirectoryW(L"");
  return false;
}

}  // namespace kivelo::platform

// The delay-load helper's notification hook (delayimp.h): every delay-loaded DLL of the
// program goes through it, whether or not main has restricted the search yet. The header
// declares it with C linkage.
PfnDliHook __pfnDliNotifyHook2 = kivelo::platform::DelayLoadNotification;
