/*
 * Lower-cases one UTF-16 unit through GLib, keeping it when the result would not fit.
 */
#include <glib.h>

#include "platform/case_fold_internal.h"

namespace kivelo::platform {

char16_t LowerCaseUnit(char16_t c) {
  gunichar lower = g_unichar_tolower(c);
  return lower < 0x10000 ? char16_t(lower) : c;
}

}  // namespace kivelo::platform
