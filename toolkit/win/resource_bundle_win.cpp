// The bundle is the executable's RCDATA resources, each named by its bundle path (the resource
// script writes the names upper-cased; string names compare without regard to case).
#include <windows.h>

#include "platform/utf.h"
#include "toolkit/resource_bundle.h"

namespace kivelo::toolkit {

std::optional<std::string_view> ReadBundleResourceInPlace(const std::string& path) {
  // A name starting with '#' would be read as a number, and an empty one is none.
  if (path.empty() || path.front() == '#') return std::nullopt;
  const std::u16string name = platform::ToUtf16(path);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, reinterpret_cast<const wchar_t*>(name.c_str()), RT_RCDATA);
  if (found == nullptr) return std::nullopt;
  // The executable's own resources stay mapped as long as the process runs.
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr && size > 0) return std::nullopt;
  return std::string_view(data ? static_cast<const char*>(data) : "", size);
}

std::optional<std::string> ReadBundleResource(const std::string& path) {
  std::optional<std::string_view> bytes = ReadBundleResourceInPlace(path);
  if (!bytes) return std::nullopt;
  return std::string(*bytes);
}

}  // namespace kivelo::toolkit
