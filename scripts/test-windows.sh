#!/usr/bin/env bash
# Builds the Windows libraries (cached, scripts/build-windows-deps.sh) and the x86_64 test build
# in build-win-x86_64, and runs its tests under wine64 in a Wine prefix of its own. The shipped
# program is 32-bit, but this machine kind runs no 32-bit code: the 64-bit build of the same
# code is what runs here (scripts/build-windows.sh i686 builds the shipped architecture).
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH=$PATH:/usr/lib/wine
jobs=$(nproc)

sysroot=$(bash scripts/build-windows-deps.sh x86_64 | tail -n 1)

# The Wine server is started detached before anything runs a Windows program: a server started
# by the first test would inherit ctest's pipes and hold it open.
export WINEPREFIX=${KIVELO_WINEPREFIX:-$PWD/build-win-x86_64/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
setsid wineserver -p </dev/null >/dev/null 2>&1 &
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine64 wineboot -i </dev/null >/dev/null 2>&1

cmake -S . -B build-win-x86_64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKIVELO_WINDOWS_DEPS="$sysroot" -DKIVELO_WERROR=ON >/dev/null
nice -n 10 cmake --build build-win-x86_64 -j "$jobs"
ctest --test-dir build-win-x86_64 --output-on-failure -j "$jobs" --timeout 600
