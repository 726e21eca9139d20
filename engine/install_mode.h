#pragma once

#include <cstdint>

namespace kivelo {

// Where packages come from. Stable numbers.
enum class InstallMode : int {
  kOnline = 0,    // the package source server
  kEmbedded = 1,  // a package archive carried in the installer's own resources
};

// A package resource this small is the placeholder of an installer built without a package:
// it runs online.
inline constexpr uint32_t kMinEmbeddedPackageSize = 10240;

// The mode an installer carrying the package resource `data` of `size` bytes runs in.
inline InstallMode InstallModeFor(const uint8_t* data, uint32_t size) {
  return data != nullptr && size >= kMinEmbeddedPackageSize ? InstallMode::kEmbedded
                                                            : InstallMode::kOnline;
}

}  // namespace kivelo
