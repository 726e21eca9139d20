// Bytes nobody can guess, for the names of new files and for identifiers. Internal to the
// platform layer. Thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace kivelo::platform {

// Fills `size` bytes at `data` from the system's random source (each backend's own); false
// when the source fails, and then nothing written there may be used.
bool FillRandom(void* data, size_t size);

// 16 lower-case hexadecimal digits from FillRandom; empty when the source fails.
std::string RandomSuffix();

}  // namespace kivelo::platform
