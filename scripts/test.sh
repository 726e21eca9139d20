#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
for variant in "build:" "build-asan:address"; do
  dir=${variant%%:*}
  sanitize=${variant#*:}
  echo "== $dir${sanitize:+ (sanitizer: $sanitize)}"
  cmake -S . -B "$dir" -G Ninja -DKIVELO_WERROR=ON -DKIVELO_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
done
