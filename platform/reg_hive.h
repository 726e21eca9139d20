// One registry hive in memory, and its .reg text form ("Windows Registry Editor Version 5.00").
// Pure data: no locking, no files; posix/registry_posix.cpp stores it.
//
// The text form is the one regedit exports, written in UTF-8, with one reading of our own:
// `"name"="text"` holds exactly the UTF-16LE units of the text with no terminating null, which
// is how this installer stores its strings. Any string whose bytes are not that (a stored
// terminator, an odd length, an embedded null or line break) is written as hex(1), so every
// value keeps its exact bytes through a save and a load. Inside quotation marks, beside
// regedit's \\ and \", a control character or a lone surrogate is written \uXXXX (its UTF-16
// unit), in names and texts alike; a key path holding one is written as a quoted key line,
// ["HKEY_CURRENT_USER\\a\u000Ab"]. So any name survives a save and a load, and no name can
// break the text's lines.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace kivelo::platform {

struct RegHiveKey {
  std::u16string path;  // as created, without the root: "SOFTWARE\kivelo"
  std::vector<RegNamedValue> values;

  const RegValue* Find(std::u16string_view name) const;
};

class RegHive {
 public:
  RegHiveKey* Find(std::u16string_view path);
  const RegHiveKey* Find(std::u16string_view path) const;
  // Creates the key and every missing parent; returns the key.
  RegHiveKey& Create(std::u16string_view path);
  // Removes the key and everything below it; false when it does not exist.
  bool RemoveTree(std::u16string_view path);
  // Names of the immediate subkeys, in stored order.
  std::vector<std::u16string> Children(std::u16string_view path) const;
  const std::map<std::u16string, RegHiveKey>& keys() const { return keys_; }

 private:
  std::map<std::u16string, RegHiveKey> keys_;  // by case-folded path
};

struct RegParseError {
  int line = 0;
  std::string message;
};

// `root_name` is "HKEY_LOCAL_MACHINE" and so on; every key line must lie under it.
// An empty text is an empty hive.
bool ParseRegHive(std::string_view text, std::u16string_view root_name, RegHive* hive,
                  RegParseError* error);
std::string SerializeRegHive(const RegHive& hive, std::u16string_view root_name);

// The value part of a line ("\"text\"", "dword:00000001", "hex(2):41,00"), shared with the
// export of the registry tool.
std::string FormatRegValueData(const RegValue& value, size_t column);
std::string QuoteRegName(std::u16string_view name);

}  // namespace kivelo::platform
