// Named-ID tables: identifiers for named elements that have no "id" attribute.
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace kivelo::toolkit {

using NamedId = std::pair<std::string_view, int>;

// The installer's table: 53 entries sorted by name. Fixed numbers for the elements the code
// addresses by number; all other names count up from 65536 in order of first appearance.
std::span<const NamedId> InstallerNamedIds();

}  // namespace kivelo::toolkit
