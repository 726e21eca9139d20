// The package archive carried in the installer's own resources (resource 114).
#pragma once

#include <cstdint>

namespace kivelo {

struct EmbeddedPackage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

}  // namespace kivelo
