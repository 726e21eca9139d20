#pragma once

namespace kivelo {

// Where packages come from. Stable numbers.
enum class InstallMode : int {
  kOnline = 0,    // the package source server
  kEmbedded = 1,  // a package archive carried in the installer's own resources
};

}  // namespace kivelo
