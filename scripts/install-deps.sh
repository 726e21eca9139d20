#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Idempotent: when all
# are present it installs nothing and does not touch the package lists.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ninja-build ccache
  # libraries
  libcurl4-openssl-dev libjsoncpp-dev libarchive-dev libgtk-3-dev libglib2.0-dev-bin
  libpugixml-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  # Ed25519 signatures of the manifest and SHA-256 of packages; minisign makes the development
  # signing key and checks what the repository builder signs
  libsodium-dev minisign
  # what libarchive's static library calls, linked beside it
  nettle-dev liblzma-dev libzstd-dev libbz2-dev zlib1g-dev
  # fonts
  fonts-wqy-microhei
  # fuzz targets: clang with the libFuzzer and sanitizer runtimes, llvm-symbolizer for reports
  clang libclang-rt-dev llvm
  # source hygiene (scripts/lint.sh)
  clang-format cppcheck
  # tests and tools
  7zip libarchive-tools time curl xvfb xdotool imagemagick xcompmgr liblnk-utils nginx
  # the screen-reader test: an AT-SPI client, the accessibility bus, dbus-run-session (a private
  # session bus)
  python3-pyatspi at-spi2-core dbus
  # a logging proxy for the Windows proxy test; Authenticode signing of the Windows programs;
  # `file` reads their headers
  tinyproxy osslsigncode file
  # self-signed certificates for the HTTPS tests
  openssl
  # the locales' sources: a test builds a Latin-1 and a GB18030 locale with localedef
  locales
  # the Windows build: cross compilers, Wine to run its tests, dpkg-dev for `apt-get source`,
  # mesa's software OpenGL (Wine's Direct2D draws through it)
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 dpkg-dev libgl1-mesa-dri libglx-mesa0
  # libsodium's source package carries no configure script: it is made with autoreconf
  autoconf automake libtool
)

# The Windows libraries are built from Debian's own source packages: a deb-src entry for the same
# archives and suites as the binary entries, in a file of its own, added only when missing. The
# security archive serves no sources: its stanza is left out.
deb_src=/etc/apt/sources.list.d/kivelo-deb-src.sources
add_deb_src() {
  local from=/etc/apt/sources.list.d/debian.sources others want
  others=$(grep -rlsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ |
    grep -vx "$deb_src" || true)
  [[ -z $others ]] || return 1
  if [[ -f $from ]]; then
    want=$(awk 'BEGIN { RS = ""; ORS = "\n\n" } !/security/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$from")
  else
    want=$(grep -E '^deb ' /etc/apt/sources.list | grep -v security | sed -E 's/^deb /deb-src /')
    deb_src=${deb_src%.sources}.list
  fi
  [[ -f $deb_src && $(cat "$deb_src") == "$want" ]] && return 1
  echo "$want" >"$deb_src"
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

need_update=0
if [[ $(id -u) -eq 0 ]] && add_deb_src; then
  need_update=1
fi

if ((${#missing[@]} == 0)); then
  ((need_update)) && apt-get update -qq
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
