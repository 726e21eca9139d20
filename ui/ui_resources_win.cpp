// The UI resource bundle on Windows: the files are resources of the executable itself
// (ui/CMakeLists.txt writes them into its resource script), so there is nothing to register.
#include "ui/ui_resources.h"

namespace kivelo {

void RegisterUiResources() {}

}  // namespace kivelo
