// The registry hive text form, as read from a prefix's registry/ folder (which a user, or a
// damaged disk, may have changed). A text that parses must survive a save and a load exactly:
// the saved form parses again and saves to the same text.
//
// The same input, read as UTF-16 units split at U+FFFF, also gives key and value names (a
// program name from a manifest, a directory typed by a user): any of them must come back from
// the saved text as it went in, and leave the text parseable.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/reg_hive.h"

namespace {

using kivelo::fuzz::Check;
using kivelo::platform::ParseRegHive;
using kivelo::platform::RegHive;
using kivelo::platform::RegParseError;
using kivelo::platform::SerializeRegHive;

constexpr std::u16string_view kRoot = u"HKEY_LOCAL_MACHINE";

void CheckTextRoundTrip(std::string_view text) {
  RegHive hive;
  RegParseError error;
  if (!ParseRegHive(text, kRoot, &hive, &error)) {
    Check(error.line >= 0 && !error.message.empty(), "a failed parse says where and why");
    return;
  }
  std::string saved = SerializeRegHive(hive, kRoot);
  RegHive reloaded;
  Check(ParseRegHive(saved, kRoot, &reloaded, &error), "a saved hive parses again");
  Check(reloaded.keys().size() == hive.keys().size(), "a save and a load keep every key");
  Check(SerializeRegHive(reloaded, kRoot) == saved, "a save and a load keep every value");
}

void CheckNamesRoundTrip(const uint8_t* data, size_t size) {
  std::vector<std::u16string> names(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0xFFFF) {
      names.emplace_back();
    } else {
      names.back().push_back(unit);
    }
  }
  RegHive hive;
  for (const std::u16string& name : names) {
    // A key path: the name's pieces between backslashes, the empty ones left out.
    std::u16string path = u"SOFTWARE";
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = std::min(name.find(u'\\', start), name.size());
      if (end > start) path += u'\\' + name.substr(start, end - start);
      start = end + 1;
    }
    auto& values = hive.Create(path).values;
    if (hive.Find(path)->Find(name) == nullptr) {
      values.push_back({name, kivelo::platform::RegStringValue(name)});
    }
  }
  const std::string text = SerializeRegHive(hive, kRoot);
  RegHive back;
  RegParseError error;
  Check(ParseRegHive(text, kRoot, &back, &error), "a hive of any names parses: " + error.message);
  Check(back.keys().size() == hive.keys().size(), "every key comes back");
  for (const auto& [folded, key] : hive.keys()) {
    const kivelo::platform::RegHiveKey* read = back.Find(key.path);
    Check(read != nullptr && read->path == key.path, "a key comes back with its name");
    Check(read->values.size() == key.values.size(), "every value comes back");
    for (size_t i = 0; i < key.values.size(); ++i) {
      Check(read->values[i].name == key.values[i].name, "a value name comes back as it was");
      Check(read->values[i].value == key.values[i].value, "a value comes back as it was");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckTextRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckNamesRoundTrip(data, size);
  return 0;
}
