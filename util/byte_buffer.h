#pragma once

#include <cstdint>
#include <vector>

namespace kivelo {

// A growable byte buffer: file contents, downloaded bodies, icon pictures.
using ByteBuffer = std::vector<uint8_t>;

}  // namespace kivelo
