// Registry access in the shape the installer uses it: open a key (optionally creating it),
// read a string value into a 260-character buffer, write a REG_SZ without terminator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace kivelo {

using platform::RegRoot;

// An open key: the root and path it names. No registry view is ever requested, so
// HKLM\SOFTWARE resolves to the 32-bit view.
struct RegKey {
  RegRoot root;
  std::u16string path;
};

// Opens the key; when it does not exist and `create` is set, creates it. Empty when both fail.
std::optional<RegKey> OpenRegKey(RegRoot root, std::u16string_view subkey, bool create);
// The text up to the first null; empty when the value is absent or longer than 259 characters.
// The value's type is not examined.
std::u16string ReadRegString(const RegKey& key, std::u16string_view name);
std::u16string ReadRegStringAt(RegRoot root, std::u16string_view subkey, std::u16string_view name);
// Stores a REG_SZ of exactly twice the text's length in bytes into HKCU\subkey, creating the
// key when needed.
bool WriteRegString(const RegKey& key, std::u16string_view name, std::u16string_view text);
// Deletes the subkey of an open key with everything below it; false when nothing was deleted.
bool DeleteRegTree(const RegKey& key, std::u16string_view subkey);
// Deletes one value; false when there was none.
bool DeleteRegValue(const RegKey& key, std::u16string_view name);
bool WriteUserRegString(std::u16string_view subkey, std::u16string_view name,
                        std::u16string_view text);

}  // namespace kivelo
