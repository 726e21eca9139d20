// The backend's lower-case mapping of one UTF-16 unit outside ASCII; not part of the interface.
#pragma once

namespace kivelo::platform {

// The unit itself when it has no single-unit lower-case form.
char16_t LowerCaseUnit(char16_t c);

}  // namespace kivelo::platform
