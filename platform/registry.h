// The registry of the emulated machine: one hive file per root key in <prefix>/registry/, in
// the .reg text format. Every change is a locked read-modify-write saved atomically, so two
// processes never lose each other's writes and a crash never leaves half a hive. A hive that
// does not parse is never overwritten: reads find nothing, writes fail with kHiveError, and a
// line on stderr names the file and the line. Key and value names are case-insensitive and
// keep the case they were created with. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivelo::platform {

enum class RegRoot : uint8_t { kClassesRoot, kCurrentUser, kLocalMachine };

// The installer is a 32-bit process on 64-bit Windows: by default HKLM\SOFTWARE\... resolves to
// HKLM\SOFTWARE\WOW6432Node\... . k64 asks for the native view.
enum class RegView : uint8_t { kDefault, k32, k64 };

// Value types, numbered as Windows numbers them.
enum RegType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

struct RegValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;  // exact bytes as stored

  bool operator==(const RegValue&) const = default;
};

// Stable numbers; add new values only at the end.
enum class RegStatus : uint8_t {
  kOk = 0,
  kNotFound = 1,   // the key (or value) does not exist
  kHiveError = 2,  // the hive file cannot be read or parsed; nothing was changed
  kIoError = 3,    // the hive could not be saved; nothing was changed
  kInvalid = 4,    // an empty or malformed key path
};

struct RegNamedValue {
  std::u16string name;  // empty for the default value
  RegValue value;
};

// The key path after redirection, as it is stored ("SOFTWARE\WOW6432Node\x").
std::u16string RedirectedKeyPath(RegRoot root, std::u16string_view path, RegView view);

bool RegKeyExists(RegRoot root, std::u16string_view path, RegView view = RegView::kDefault);
// Creates the key and every missing parent; kOk when it already exists.
RegStatus RegCreateKey(RegRoot root, std::u16string_view path, RegView view = RegView::kDefault);
RegStatus RegGetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      RegValue* out, RegView view = RegView::kDefault);
// Creates the key when missing, then stores the value (replacing one of the same name).
RegStatus RegSetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      const RegValue& value, RegView view = RegView::kDefault);
// As RegSetValue, but leaves an existing value alone (kOk either way).
RegStatus RegSetValueIfAbsent(RegRoot root, std::u16string_view path, std::u16string_view name,
                              const RegValue& value, RegView view = RegView::kDefault);
RegStatus RegDeleteValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                         RegView view = RegView::kDefault);
// Deletes the key with all its subkeys and values.
RegStatus RegDeleteTree(RegRoot root, std::u16string_view path, RegView view = RegView::kDefault);
// Immediate subkey names and the values of a key, in stored order.
RegStatus RegEnumKey(RegRoot root, std::u16string_view path, std::vector<std::u16string>* subkeys,
                     std::vector<RegNamedValue>* values, RegView view = RegView::kDefault);

// "HKEY_LOCAL_MACHINE" and the host file that holds that hive.
std::u16string RegRootName(RegRoot root);
std::string RegHiveFile(RegRoot root);

// Helpers for the common types.
RegValue RegStringValue(std::u16string_view text, uint32_t type = kRegSz);  // no terminator
// The value's bytes read as UTF-16LE code units, every one of them (nulls included; an odd
// last byte is dropped).
std::u16string RegValueUnits(const RegValue& value);
RegValue RegDwordValue(uint32_t value);

}  // namespace kivelo::platform
