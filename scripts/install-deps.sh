#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Idempotent: when all
# are present it installs nothing and does not touch the package lists.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ninja-build
  # libraries
  libcurl4-openssl-dev libjsoncpp-dev libarchive-dev libgtk-3-dev libglib2.0-dev-bin
  libpugixml-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  # fonts
  fonts-wqy-microhei
  # fuzz targets: clang with the libFuzzer and sanitizer runtimes, llvm-symbolizer for reports
  clang libclang-rt-dev llvm
  # source hygiene (scripts/lint.sh)
  clang-format cppcheck
  # tests and tools
  7zip libarchive-tools time curl xvfb xdotool imagemagick xcompmgr liblnk-utils nginx
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
