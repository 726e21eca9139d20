#include "ui/ui_resources.h"

// Made by glib-compile-resources --manual-register (ui/CMakeLists.txt).
extern "C" void kivelo_ui_register_resource(void);

namespace kivelo {

void RegisterUiResources() {
  // A function-local static is initialised once, and other callers wait for it.
  static const bool registered = [] {
    kivelo_ui_register_resource();
    return true;
  }();
  (void)registered;
}

}  // namespace kivelo
