// The package archive carried in the installer's own resources (resource 114).
#pragma once

#include <cstdint>

namespace kivelo {

struct EmbeddedPackage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The resource as compiled in; a 1-byte placeholder in an installer built without a package.
EmbeddedPackage FindEmbeddedPackage();

// A resource this small is the placeholder: the installer runs online.
inline constexpr uint32_t kMinEmbeddedPackageSize = 10240;

}  // namespace kivelo
