// The installer's named-ID table: identifiers for named elements without an "id" attribute.
#pragma once

#include <span>

#include "toolkit/ui_context.h"

namespace kivelo {

// 53 entries sorted by name. Fixed numbers for the elements the code addresses by number; all
// other names count up from 65536 in order of first appearance.
std::span<const toolkit::NamedId> InstallerNamedIds();

}  // namespace kivelo
