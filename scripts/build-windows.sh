#!/usr/bin/env bash
# build-windows.sh ARCH (i686 | x86_64): builds the Windows libraries and tests for ARCH in
# build-win-ARCH, without running anything (i686, the shipped architecture, cannot run here).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: $0 i686|x86_64}
sysroot=$(bash scripts/build-windows-deps.sh "$arch" | tail -n 1)
cmake -S . -B "build-win-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
  -DKIVELO_WINDOWS_DEPS="$sysroot" -DKIVELO_WERROR=ON >/dev/null
nice -n 10 cmake --build "build-win-$arch" -j "$(nproc)"
