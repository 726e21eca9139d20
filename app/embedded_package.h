// The package archive carried in the installer's own resources (resource 114).
#pragma once

#include <cstdint>

namespace kivelo {

struct EmbeddedPackage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Resource 114 as compiled into the executable: the package, or the one-byte placeholder of
// the online installer; empty when the executable has none. The bytes live as long as the
// process. One source per system: embedded_package_gresource.cpp (the GResource bundle on
// Linux), embedded_package_win.cpp (the executable's RCDATA 114). Any thread.
EmbeddedPackage FindEmbeddedPackage();

}  // namespace kivelo
