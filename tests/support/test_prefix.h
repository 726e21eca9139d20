// A throw-away prefix for one test process, and helpers to work inside it.
#pragma once

#include <string>

namespace kivelo::test {

// The host directory of this process's prefix (removed when the process ends).
const std::string& PrefixRoot();

// A new empty host directory under the process's scratch area.
std::string MakeScratchDir(const std::string& name);

}  // namespace kivelo::test
