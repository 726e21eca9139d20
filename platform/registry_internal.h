// What the registry backends share: key path rules, and the one call behind setting a value.
// Not part of the platform interface.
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

// Sets the value (each backend's own): with `replace`, over any value of that name; without,
// only where the key has none of that name (one there, of any type, is kept: kOk).
RegStatus SetRegValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      const RegValue& value, RegView view, bool replace);

}  // namespace kivelo::platform
