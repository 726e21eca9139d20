# Shared part of the mingw-w64 toolchain files: KIVELO_MINGW_TRIPLE and KIVELO_MINGW_PE_FLAGS
# are set by the caller.
# The -posix compilers give std::thread; everything links static, so the program is one
# executable that imports only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${KIVELO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVELO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVELO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KIVELO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KIVELO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The programs' PE flags are stated, not left to the linker's defaults: address-space layout
# randomisation with the relocations it needs, data execution prevention, and no Terminal
# Server compatibility shims. KIVELO_MINGW_PE_FLAGS adds the architecture's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--tsaware ${KIVELO_MINGW_PE_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
# Functions and data nothing uses are left out at the link (the size: CMakeLists.txt).
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")

# The libraries come from the Windows dependency sysroot (scripts/build-windows-deps.sh), passed
# as KIVELO_WINDOWS_DEPS or found in the environment; the host's are never used.
if(NOT KIVELO_WINDOWS_DEPS AND DEFINED ENV{KIVELO_WINDOWS_DEPS})
  set(KIVELO_WINDOWS_DEPS $ENV{KIVELO_WINDOWS_DEPS})
endif()
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KIVELO_MINGW_TRIPLE})
if(KIVELO_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KIVELO_WINDOWS_DEPS})
  # pkg-config looks only at the sysroot's own .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} ${KIVELO_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# try_compile projects re-read this file: hand them the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVELO_WINDOWS_DEPS)
