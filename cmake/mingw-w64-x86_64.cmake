# 64-bit Windows: the test build, run under wine64.
set(KIVELO_MINGW_TRIPLE x86_64-w64-mingw32)
# Address-space layout randomisation over the whole 64-bit range.
set(KIVELO_MINGW_PE_FLAGS -Wl,--high-entropy-va)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
find_program(KIVELO_WINE64 wine64 PATHS /usr/lib/wine)
if(KIVELO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVELO_WINE64})
endif()
