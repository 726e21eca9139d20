#include <windows.h>

#include "app/embedded_package.h"

namespace kivelo {

EmbeddedPackage FindEmbeddedPackage() {
  // A module's resources stay mapped as long as the module: the executable's, for the process.
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(114), RT_RCDATA);
  if (info == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, info);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const uint8_t*>(data), uint32_t(SizeofResource(nullptr, info))};
}

}  // namespace kivelo
