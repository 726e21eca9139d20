#!/usr/bin/env bash
# Checks the sources' hygiene (scripts/lint.sh: formatting and cppcheck), then builds and runs
# the whole test suite: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, the threaded ones (message windows, engine, reports,
# unattended installer, a window loaded and its images decoded on threads of their own) under
# ThreadSanitizer, and the fuzz targets: their regression inputs
# replayed and each target fuzzed for a short while, so that none of them rots. Last, the
# Windows part: the x86_64 Windows build's tests under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

echo "== lint"
bash scripts/lint.sh

jobs=$(nproc)
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
# Every build of this run (the variants, the fuzz targets, the Windows build) compiles through
# ccache, whose cache lives outside the tree (~/.cache/ccache): a later run, from a clone
# anywhere, compiles again only what changed. CMake takes the launcher from the environment
# when it configures a build folder for the first time.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD

# variant DIR SANITIZER [TARGETS [TEST_REGEX [CMAKE_ARGS...]]]
variant() {
  local dir=$1 sanitize=$2 targets=${3:-} regex=${4:-}
  echo "== $dir${sanitize:+ (sanitizer: $sanitize)}"
  cmake -S . -B "$dir" -G Ninja -DKIVELO_WERROR=ON -DKIVELO_SANITIZE="$sanitize" "${@:5}" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 ${regex:+-R "$regex"}
}

variant build ""
variant build-asan address "" "" -DKIVELO_THREAD_CHECKS=ON
variant build-tsan thread "platform_test engine_install_test report_test app_test toolkit_test net_test" \
  "MessageWindow|EngineTest|DataDelivery|Report|Unattended|ThreadChecker|WindowLoading|Prefetch|HttpGetFileLength" \
  -DKIVELO_THREAD_CHECKS=ON

echo "== build-fuzz (libFuzzer targets, 20 s each)"
bash scripts/fuzz.sh 20

echo "== build-win-x86_64 (the Windows build's tests under Wine)"
bash scripts/test-windows.sh

echo "== the Windows program's unattended installation under Wine"
bash scripts/test-windows-install.sh
