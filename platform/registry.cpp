// The registry calls that are the same over every backend.
#include "platform/registry.h"

#include "platform/registry_internal.h"

namespace kivelo::platform {

RegStatus RegSetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      const RegValue& value, RegView view) {
  return SetRegValue(root, path, name, value, view, true);
}

RegStatus RegSetValueIfAbsent(RegRoot root, std::u16string_view path, std::u16string_view name,
                              const RegValue& value, RegView view) {
  return SetRegValue(root, path, name, value, view, false);
}

}  // namespace kivelo::platform
