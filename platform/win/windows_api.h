// The Windows API for the sources of platform/win, and the few helpers they share; not part of
// the platform interface. The API's A/W macros that share a name with a platform function are
// undone here, so that the platform's own names stay what the headers declare.
#pragma once

#include <windows.h>
// windows.h first: these need its types.
#include <bcrypt.h>
#include <exdisp.h>
#include <objbase.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winhttp.h>  // its types only: the library is loaded at run time

#undef CreateDirectory
#undef GetDriveType
#undef RegCreateKey
#undef RegDeleteTree
#undef RegDeleteValue
#undef RegEnumKey
#undef RegGetValue
#undef RegSetValue
#undef ReplaceFile

#include <string>
#include <string_view>

namespace kivelo::platform::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");

// UTF-16 text as the API's wide strings, null-terminated.
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}
inline std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
inline std::u16string FromWide(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// Closes a kernel handle when it goes out of scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void Reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// The calling thread's last error as a line for stderr: "what: message (code)".
void Complain(const char* what, std::u16string_view subject, DWORD error = GetLastError());

}  // namespace kivelo::platform::win
