#!/usr/bin/env bash
# Builds the Windows libraries (cached, scripts/build-windows-deps.sh) and the x86_64 test build
# in build-win-x86_64, and runs its tests under wine64 in a Wine prefix of its own. The shipped
# program is 32-bit, but this machine kind runs no 32-bit code: the 64-bit build of the same
# code is what runs here. The shipped i686 program is built too (the program alone, in
# build-win-i686), both programs are signed with the test certificate (scripts/sign-windows.sh)
# and each signed program is checked as it ships (scripts/check-windows-program.sh: PE kind,
# size, imports, PE flags, manifest, signature), before the tests run.
#
# The tests over HTTP need the dev server, a Linux program: the Linux build (build/, made by
# scripts/test.sh before this, or here) provides it and the broker that starts one per test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-test-session.sh

sysroot=$(bash scripts/build-windows-deps.sh x86_64 | tail -n 1)

# The Linux side: the dev server, the repository builder and the broker.
cmake -S . -B build -G Ninja -DKIVELO_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target kivelo-dev-server kivelo-repo-builder kivelo-dev-server-broker

export WINEPREFIX=${KIVELO_WINEPREFIX:-$PWD/build-win-x86_64/wineprefix}
wine_prefixes+=("$WINEPREFIX")
# One display for the whole run, there before the first Windows program: Direct2D under Wine
# draws through OpenGL, which needs one even to draw into memory, and Wine's desktop process
# stays on whatever display the first program found (none, without this).
start_private_display 1024x768
# The Wine server is started detached before anything runs a Windows program: a server started
# by the first test would inherit ctest's pipes and hold it open.
wine_prefix_start

# The broker serves only folders inside the prefix; its port goes to the tests.
broker_out=$(mktemp)
build/tests/kivelo-dev-server-broker "$WINEPREFIX" "$PWD/build/tools/repo_builder/kivelo-repo-builder" \
  >"$broker_out" </dev/null &
server_pids+=($!)
for _ in $(seq 100); do
  [[ -s $broker_out ]] && break
  sleep 0.1
done
KIVELO_DEV_SERVER_BROKER=$(head -n 1 "$broker_out")
rm -f "$broker_out"
[[ $KIVELO_DEV_SERVER_BROKER =~ ^[0-9]+$ ]] || { echo "test-windows: the broker did not start" >&2; exit 1; }
export KIVELO_DEV_SERVER_BROKER

cmake -S . -B build-win-x86_64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKIVELO_WINDOWS_DEPS="$sysroot" -DKIVELO_WERROR=ON >/dev/null
nice -n 10 cmake --build build-win-x86_64 -j "$jobs"

# Quiet when it builds; its whole output when it fails.
if ! build_log=$(bash scripts/build-windows.sh i686 2>&1); then
  echo "$build_log" >&2
  exit 1
fi
bash scripts/sign-windows.sh build-win-i686/app/kivelo-installer.exe \
  build-win-x86_64/app/kivelo-installer.exe >/dev/null
for arch in i686 x86_64; do
  bash scripts/check-windows-program.sh "$arch" "build-win-$arch/app/signed/kivelo-installer.exe" \
    build-win-signing/test-ca.pem
done
ctest --test-dir build-win-x86_64 --output-on-failure -j "$jobs" --timeout 600
