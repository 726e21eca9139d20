// The package archive carried in the installer's own resources (resource 114).
#pragma once

#include <cstdint>

namespace kivelo {

struct EmbeddedPackage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// A resource this small is the placeholder of an installer built without a package: it runs
// online.
inline constexpr uint32_t kMinEmbeddedPackageSize = 10240;

}  // namespace kivelo
