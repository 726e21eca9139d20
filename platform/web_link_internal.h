// The backends' half of OpenWebLink (platform/process.h); not part of the platform interface.
#pragma once

#include <string_view>

namespace kivelo::platform {

// Opens `url`, which passed OpenWebLink's check, as OpenWebLink says; false (with a line on
// stderr) when nothing could open it.
bool OpenCheckedWebLink(std::u16string_view url);

}  // namespace kivelo::platform
