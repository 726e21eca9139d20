/*
 * Wraps the platform's registry calls so that callers get an empty text, an empty optional or
 * false instead of a status. A RegKey holds only a root and a path, so nothing needs closing, and
 * each operation names the key to the platform again.
 */
#include "util/reg_util.h"

namespace kivelo {
namespace {

// The reading buffer: 260 characters, 259 offered so a terminator always remains.
constexpr size_t kReadBufferBytes = 259 * 2;

}  // namespace

std::optional<RegKey> OpenRegKey(RegRoot root, std::u16string_view subkey, bool create) {
  if (platform::RegKeyExists(root, subkey)) return RegKey{root, std::u16string(subkey)};
  if (create && platform::RegCreateKey(root, subkey) == platform::RegStatus::kOk) {
    return RegKey{root, std::u16string(subkey)};
  }
  return std::nullopt;
}

std::u16string ReadRegString(const RegKey& key, std::u16string_view name) {
  platform::RegValue value;
  if (platform::RegGetValue(key.root, key.path, name, &value) != platform::RegStatus::kOk)
    return {};
  // The stored size is tested before the text is cut at its null, so 520 bytes are refused even
  // when the null comes early. A stored terminator counts toward the 518 bytes allowed.
  if (value.data.size() > kReadBufferBytes) return {};
  std::u16string text = platform::RegValueUnits(value);
  // Without a null, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(u'\0'));
}

std::u16string ReadRegStringAt(RegRoot root, std::u16string_view subkey, std::u16string_view name) {
  auto key = OpenRegKey(root, subkey, false);
  return key ? ReadRegString(*key, name) : std::u16string();
}

bool WriteRegString(const RegKey& key, std::u16string_view name, std::u16string_view text) {
  return platform::RegSetValue(key.root, key.path, name, platform::RegStringValue(text)) ==
         platform::RegStatus::kOk;
}

bool DeleteRegTree(const RegKey& key, std::u16string_view subkey) {
  // An empty name would leave just the open key's own path and a backslash, and that key is not to
  // be deleted here.
  if (subkey.empty()) return false;
  return platform::RegDeleteTree(key.root, key.path + u"\\" + std::u16string(subkey)) ==
         platform::RegStatus::kOk;
}

bool DeleteRegValue(const RegKey& key, std::u16string_view name) {
  return platform::RegDeleteValue(key.root, key.path, name) == platform::RegStatus::kOk;
}

bool WriteUserRegString(std::u16string_view subkey, std::u16string_view name,
                        std::u16string_view text) {
  auto key = OpenRegKey(RegRoot::kCurrentUser, subkey, true);
  return key && WriteRegString(*key, name, text);
}

}  // namespace kivelo
