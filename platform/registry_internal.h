// Key path rules shared by the registry backends; not part of the platform interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace kivelo::platform {

// The stored form of a key path: no leading or trailing backslash, no empty component, no
// component longer than the registry allows, redirected for the 32-bit view. Empty optional for
// a malformed path; "" for the root itself when `allow_root`.
std::optional<std::u16string> StoredPath(RegRoot root, std::u16string_view path, RegView view,
                                         bool allow_root);

}  // namespace kivelo::platform
