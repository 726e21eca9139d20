/*
 * Lower-cases one UTF-16 unit in place with the system's own CharLowerBuffW.
 */
#include "platform/case_fold_internal.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {

char16_t LowerCaseUnit(char16_t c) {
  wchar_t unit = c;
  CharLowerBuffW(&unit, 1);
  return char16_t(unit);
}

}  // namespace kivelo::platform
