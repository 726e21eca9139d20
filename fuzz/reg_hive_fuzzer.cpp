// The registry hive text form, as read from a prefix's registry/ folder (which a user, or a
// damaged disk, may have changed). A text that parses must survive a save and a load exactly:
// the saved form parses again and saves to the same text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/reg_hive.h"

namespace {

using kivelo::fuzz::Check;

constexpr std::u16string_view kRoot = u"HKEY_LOCAL_MACHINE";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kivelo::platform::RegHive hive;
  kivelo::platform::RegParseError error;
  if (!kivelo::platform::ParseRegHive(text, kRoot, &hive, &error)) {
    Check(error.line >= 0 && !error.message.empty(), "a failed parse says where and why");
    return 0;
  }
  std::string saved = kivelo::platform::SerializeRegHive(hive, kRoot);
  kivelo::platform::RegHive reloaded;
  Check(kivelo::platform::ParseRegHive(saved, kRoot, &reloaded, &error),
        "a saved hive parses again");
  Check(reloaded.keys().size() == hive.keys().size(), "a save and a load keep every key");
  Check(kivelo::platform::SerializeRegHive(reloaded, kRoot) == saved,
        "a save and a load keep every value");
  return 0;
}
