#include "platform/library_search.h"

namespace kivelo::platform {

// The Linux build links its libraries at build time and loads nothing by a Windows name.
bool RestrictLibrarySearch() { return true; }

}  // namespace kivelo::platform
