#!/usr/bin/env bash
# The demo: builds the installer's tools, makes a fresh demo prefix and shows what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DKIVELO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

export KIVELO_PREFIX=${KIVELO_PREFIX:-$PWD/out/demo-prefix}
rm -rf "$KIVELO_PREFIX"
echo "== demo prefix: $KIVELO_PREFIX"
build/tools/kivelo-reg query "HKLM\\SOFTWARE\\Microsoft\\Cryptography" /v MachineGuid /reg:64
echo "== files"
(cd "$KIVELO_PREFIX" && find . -mindepth 1 -not -name '*.lock' | sort)
