// Element state bits, as events report them. The numbers are stable.
#pragma once

#include <cstdint>

namespace kivelo::toolkit {

inline constexpr uint32_t kStateNormal = 0;
inline constexpr uint32_t kStateHover = 1;
inline constexpr uint32_t kStatePushDown = 2;
inline constexpr uint32_t kStateCheck = 4;
inline constexpr uint32_t kStateInvisible = 8;  // the element or one of its parents is hidden
inline constexpr uint32_t kStateDisabled = 16;
inline constexpr uint32_t kStateFocus = 32;  // has the keyboard focus (drawn as a ring)

}  // namespace kivelo::toolkit
