// The bundle is the executable's RCDATA resources, each named by its bundle path (the resource
// script writes the names upper-cased; string names compare without regard to case).
#include <windows.h>

#include "platform/utf.h"
#include "toolkit/resource_bundle.h"

namespace kivelo::toolkit {

std::optional<std::string> ReadBundleResource(const std::string& path) {
  // A name starting with '#' would be read as a number, and an empty one is none.
  if (path.empty() || path.front() == '#') return std::nullopt;
  const std::u16string name = platform::ToUtf16(path);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, reinterpret_cast<const wchar_t*>(name.c_str()), RT_RCDATA);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr && size > 0) return std::nullopt;
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace kivelo::toolkit
