# 32-bit Windows: the architecture the installer ships as.
set(KIVELO_MINGW_TRIPLE i686-w64-mingw32)
# 4 GB of address space under 64-bit Windows instead of 2: the archives' decompression
# dictionaries and the window's images share it.
set(KIVELO_MINGW_PE_FLAGS -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
