// A throw-away prefix for the targets that go through the platform layer: a fresh directory
// under $TMPDIR with its own drives.ini, set as $KIVELO_PREFIX before the first platform call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivelo::fuzz {

struct DriveLine {
  char letter;
  std::string path;             // relative: inside the prefix
  std::optional<int64_t> free;  // a cap on the free bytes reported (drives.ini's free=)
};

// Creates the prefix with `drives` as its drive map (and their directories) and returns its
// host path. Aborts when it cannot, so a broken set-up is never mistaken for a finding.
std::string MakeFuzzPrefix(const std::vector<DriveLine>& drives);

// Removes the directory tree at `host_dir` without following links; true when it is gone.
bool RemoveHostTree(const std::string& host_dir);

}  // namespace kivelo::fuzz
