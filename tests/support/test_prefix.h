// A throw-away prefix for one test process, and helpers to work inside it.
#pragma once

#include <string>
#include <vector>

namespace kivelo::test {

// The host directory of this process's prefix (removed when the process ends).
const std::string& PrefixRoot();

// A new empty host directory under the process's scratch area.
std::string MakeScratchDir(const std::string& name);

// Everything below the host directory `dir` (files, folders, links, not followed), by path
// relative to it; empty when there is nothing or no such directory.
std::vector<std::string> EntriesBelow(const std::string& dir);

}  // namespace kivelo::test
