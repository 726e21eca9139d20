#!/usr/bin/env bash
# build-windows.sh ARCH (i686 | x86_64): builds the Windows program kivelo-installer.exe for
# ARCH in build-win-ARCH and says where it landed. i686 is the shipped program; x86_64 is the
# same code for the tests, which run it under wine64 (this machine kind runs no 32-bit code).
# The artwork is drawn by the Linux build (build/, target kivelo_ui_artwork): the Windows build
# has no cairo or pango and takes that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
jobs=$(nproc)

# The library script checks ARCH (usage and exit 2 otherwise).
sysroot=$(bash scripts/build-windows-deps.sh "$arch" | tail -n 1)
cmake -S . -B build -G Ninja >/dev/null
nice -n 10 cmake --build build -j "$jobs" --target kivelo_ui_artwork

cmake -S . -B "build-win-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
  -DKIVELO_WINDOWS_DEPS="$sysroot" -DKIVELO_UI_ARTWORK_DIR="$PWD/build/ui/artwork" \
  -DKIVELO_WERROR=ON >/dev/null
nice -n 10 cmake --build "build-win-$arch" -j "$jobs" --target kivelo-installer

exe=build-win-$arch/app/kivelo-installer.exe
echo "== $exe ($(stat -c %s "$exe") bytes)"
file "$exe"
