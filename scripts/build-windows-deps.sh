#!/usr/bin/env bash
# build-windows-deps.sh ARCH (i686 | x86_64)
#
# Builds the libraries of the Windows program as static libraries from Debian's own source
# packages: zlib, bzip2, xz (liblzma), libarchive, curl (Schannel, HTTP only), jsoncpp,
# pugixml and libsodium. The result is a sysroot in a cache outside the tree,
#   ${KIVELO_WINDOWS_CACHE:-~/.cache/kivelo-windows}/<arch>-<key>
# where the key is made of the source packages' versions and this script's own hash, so a clean
# clone reuses it and anything that changes either builds afresh. Prints the sysroot's path as
# its last line. Needs the deb-src entry and the cross compilers (scripts/install-deps.sh).
set -euo pipefail

arch=${1:-}
case "$arch" in
  i686 | x86_64) ;;
  *)
    echo "usage: $0 i686|x86_64" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-$arch.cmake
triple=$arch-w64-mingw32
jobs=$(nproc)

sources=(zlib bzip2 xz-utils libarchive curl libjsoncpp pugixml libsodium)

# The version `apt-get source` would fetch, read from the name of its .dsc file.
source_version() {
  local dsc
  dsc=$(apt-get source --print-uris -qq "$1" 2>/dev/null | grep -o "[^/' ]*\.dsc'" | head -n 1)
  [[ -n $dsc ]] || {
    echo "build-windows-deps: no source package $1 (is the deb-src entry there?)" >&2
    return 1
  }
  dsc=${dsc%.dsc\'}
  dsc=${dsc//%2b/+}
  dsc=${dsc//%3a/:}
  echo "${dsc#*_}"
}

versions=""
for s in "${sources[@]}"; do
  versions+="$s=$(source_version "$s") "
done
key=$( (
  echo "$versions"
  cat "$0" "$here/cmake/mingw-w64-common.cmake" "$toolchain"
) | sha256sum | cut -c1-16)
cache_root=${KIVELO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivelo-windows}
sysroot=$cache_root/$arch-$key

if [[ -f $sysroot/.complete ]]; then
  echo "build-windows-deps: $arch libraries cached ($versions)" >&2
  echo "$sysroot"
  exit 0
fi

echo "build-windows-deps: building the $arch libraries ($versions)" >&2
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/.work-$arch-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Built into a staging directory first: a build cut short never looks complete.
stage=$work/stage
mkdir -p "$stage/lib/pkgconfig" "$stage/include"

# The libraries' own pkg-config files are written for the final place of the sysroot.
final=$sysroot

fetch() {
  (cd "$work/src" && apt-get source -qq "$1" >/dev/null 2>&1) || {
    echo "build-windows-deps: apt-get source $1 failed" >&2
    return 1
  }
  find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$2-*" | head -n 1
}

# cmake_build SRC_DIR BUILD_NAME [TARGET] -- CMAKE_ARGS...
cmake_build() {
  local src=$1 build=$work/build/$2 target=$3
  shift 3
  nice -n 10 cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$stage" \
    -DKIVELO_WINDOWS_DEPS="$stage" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$build.log" 2>&1 ||
    {
      tail -n 40 "$build.log" >&2
      return 1
    }
  nice -n 10 cmake --build "$build" -j "$jobs" ${target:+--target "$target"} >>"$build.log" 2>&1 || {
    tail -n 40 "$build.log" >&2
    return 1
  }
}

mkdir -p "$work/src" "$work/build"
step() { echo "build-windows-deps: $arch $1" >&2; }

step zlib
src=$(fetch zlib zlib)
cmake_build "$src" zlib zlibstatic
cp "$work/build/zlib/libzlibstatic.a" "$stage/lib/libz.a"
cp "$src/zlib.h" "$work/build/zlib/zconf.h" "$stage/include/"

step bzip2
src=$(fetch bzip2 bzip2)
nice -n 10 make -C "$src" -j "$jobs" libbz2.a CC="$triple-gcc-posix" AR="$triple-ar" \
  RANLIB="$triple-ranlib" >"$work/build/bzip2.log" 2>&1 || {
  tail -n 40 "$work/build/bzip2.log" >&2
  exit 1
}
cp "$src/libbz2.a" "$stage/lib/"
cp "$src/bzlib.h" "$stage/include/"

step xz
src=$(fetch xz-utils xz-utils)
cmake_build "$src" xz liblzma
cp "$work/build/xz/liblzma.a" "$stage/lib/"
cp -r "$src/src/liblzma/api/lzma.h" "$src/src/liblzma/api/lzma" "$stage/include/"

step libarchive
src=$(fetch libarchive libarchive)
# Only what the installer reads: 7z with LZMA/LZMA2/BCJ/BCJ2/Delta, zip and tar with zlib and
# bzip2. The zlib calling-convention probe is a try_run that a cross build cannot do: its answer
# is given (the zlib above is the plain one).
cmake_build "$src" libarchive archive_static \
  -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
  -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
  -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_PCREPOSIX=OFF \
  -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
  -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON \
  -DZLIB_WINAPI=0 -DZLIB_WINAPI_WITH_LIB="$stage/lib/libz.a" \
  -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include" \
  -DBZIP2_LIBRARIES="$stage/lib/libbz2.a" -DBZIP2_INCLUDE_DIR="$stage/include" \
  -DLIBLZMA_LIBRARY="$stage/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$stage/include"
cp "$work/build/libarchive/libarchive/libarchive_static.a" "$stage/lib/libarchive.a"
cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$stage/include/"

step curl
src=$(fetch curl curl)
# curl, jsoncpp and pugixml wait on the network or read a few kilobytes: built for size (the
# program's size is what every user downloads); the decoders above stay built for speed.
cmake_build "$src" curl "" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_ZLIB=ON \
  -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include" \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DBUILD_CURL_EXE=OFF \
  -DBUILD_TESTING=OFF -DCURL_DISABLE_INSTALL=OFF
nice -n 10 cmake --install "$work/build/curl" >>"$work/build/curl.log" 2>&1

step jsoncpp
src=$(fetch libjsoncpp libjsoncpp)
cmake_build "$src" jsoncpp "" -DCMAKE_BUILD_TYPE=MinSizeRel -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
  -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
  -DJSONCPP_WITH_CMAKE_PACKAGE=OFF
nice -n 10 cmake --install "$work/build/jsoncpp" >>"$work/build/jsoncpp.log" 2>&1

step pugixml
src=$(fetch pugixml pugixml)
cmake_build "$src" pugixml "" -DCMAKE_BUILD_TYPE=MinSizeRel
nice -n 10 cmake --install "$work/build/pugixml" >>"$work/build/pugixml.log" 2>&1

step libsodium
src=$(fetch libsodium libsodium)
# Autotools (the source package has no configure script: autoreconf makes it, as Debian's own
# build does); a static library only, of the minimal set (signatures, hashes, encodings: what
# the manifest's check uses), built for size with a section per function so that the link
# keeps only what is called. Its randomness comes from advapi32 (RtlGenRandom).
(cd "$src" && autoreconf -fi >"$work/build/libsodium.log" 2>&1 && nice -n 10 ./configure --host="$triple" CC="$triple-gcc-posix" --prefix="$stage" \
  CFLAGS="-Os -ffunction-sections -fdata-sections" --enable-minimal \
  --disable-shared --enable-static --disable-pie --disable-ssp >>"$work/build/libsodium.log" 2>&1 &&
  nice -n 10 make -j "$jobs" install >>"$work/build/libsodium.log" 2>&1) || {
  tail -n 40 "$work/build/libsodium.log" >&2
  exit 1
}

# pkg-config files for a static link, under the names the host build asks for, so the project's
# CMake finds these libraries the same way on both systems.
pc() {
  cat >"$stage/lib/pkgconfig/$1.pc" <<EOF
prefix=$final
Name: $1
Description: $1, static, for $triple
Version: $2
Cflags: -I\${prefix}/include $3
Libs: -L\${prefix}/lib $4
EOF
}
version_of() { grep -o "$1=[^ ]*" <<<"$versions" | cut -d= -f2; }
sys_libs="-lws2_32 -lcrypt32 -lbcrypt -lsecur32 -ladvapi32"
pc libcurl "$(version_of curl | sed 's/-.*//')" "-DCURL_STATICLIB" "-lcurl -lz $sys_libs"
pc libarchive "$(version_of libarchive | sed 's/-.*//')" "-DLIBARCHIVE_STATIC" \
  "-larchive -llzma -lbz2 -lz -lbcrypt"
pc jsoncpp "$(version_of libjsoncpp | sed 's/-.*//')" "" "-ljsoncpp"
pc pugixml "$(version_of pugixml | sed 's/-.*//')" "" "-lpugixml"
pc libsodium "$(version_of libsodium | sed 's/-.*//')" "-DSODIUM_STATIC" "-lsodium -ladvapi32"
pc zlib "$(version_of zlib | sed 's/.*://; s/[.-]dfsg.*//')" "" "-lz"
rm -rf "$stage/lib/cmake" "$stage/share" "$stage/bin"

echo "$versions" >"$stage/VERSIONS"
touch "$stage/.complete"
rm -rf "$sysroot"
mv "$stage" "$sysroot"
du -sh "$sysroot" >&2
echo "$sysroot"
