// The Windows tests' stand-in for the ui library's bundle registration: on Windows the bundle
// is the executable's resources, found without registering anything.
#include "ui/ui_resources.h"

namespace kivelo {

void RegisterUiResources() {}

}  // namespace kivelo
