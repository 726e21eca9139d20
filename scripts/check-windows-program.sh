#!/usr/bin/env bash
# check-windows-program.sh ARCH EXE [CA_FILE]: checks a built Windows program (ARCH i686 or
# x86_64) as it ships, reading the file itself: a GUI program of the right PE kind, under
# 8 MB; an import table that names only KnownDLLs (any other system DLL is delay-loaded from
# the system folder, cmake/windows-delay-load.cmake: a DLL of another name beside the program
# would otherwise be loaded from there, with the installer's administrator rights); the PE
# flags the toolchain files set (cmake/mingw-w64-*.cmake); and the manifest resource as built:
# administrator rights, long paths, and no Windows 8.1 or 10 entry (either would change the
# version the program is told). With CA_FILE, also its Authenticode signature, which must
# verify against that CA (scripts/sign-windows.sh). Says what failed; exit 1 then.
set -euo pipefail
arch=${1:-} exe=${2:-} ca_file=${3:-}
case "$arch" in
  i686) kind="PE32 executable (GUI) Intel 80386" ;;
  x86_64) kind="PE32+ executable (GUI) x86-64" ;;
  *)
    echo "usage: $0 i686|x86_64 EXE [CA_FILE]" >&2
    exit 2
    ;;
esac
[[ -f $exe ]] || {
  echo "check-windows-program: no file $exe" >&2
  exit 2
}
triple=$arch-w64-mingw32
failures=0
fail() {
  echo "FAIL ($arch): $*"
  failures=$((failures + 1))
}
pass() { echo "ok ($arch): $*"; }

description=$(file -b "$exe")
if [[ $description == "$kind"* ]]; then pass "$kind"; else fail "file says: $description"; fi

size=$(stat -c %s "$exe")
if ((size < 8 * 1024 * 1024)); then pass "$size bytes"; else fail "$size bytes, 8 MB or more"; fi

# The KnownDLLs that Windows 7 to 11 all have (HKLM\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs, and its 32-bit list on 64-bit systems): the loader takes these from the
# system folder whatever the search order.
known_dlls=" advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz
  nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32 "
headers=$("$triple-objdump" -p "$exe")
mapfile -t imports < <(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
if [[ ${#imports[@]} -eq 0 ]]; then
  fail "no import table read"
fi
for dll in "${imports[@]}"; do
  if [[ $known_dlls == *" ${dll%.dll}"[[:space:]]* ]]; then
    pass "imports $dll (a KnownDLL)"
  else
    fail "imports $dll, not a KnownDLL: it would be looked up beside the program first"
  fi
done

# IMAGE_DLLCHARACTERISTICS_*: DYNAMIC_BASE 0x40, NX_COMPAT 0x100, TERMINAL_SERVER_AWARE 0x8000,
# HIGH_ENTROPY_VA 0x20; IMAGE_FILE_LARGE_ADDRESS_AWARE 0x20 in the file header.
dll_flags=$((16#$(sed -n 's/^DllCharacteristics[[:space:]]*//p' <<<"$headers")))
file_flags=$(($(sed -n 's/^Characteristics //p' <<<"$headers")))
check_flag() {
  local what=$1 value=$2 bit=$3
  if (((value & bit) != 0)); then
    pass "$what"
  else
    # The toolchain files' flags are the first configuration's: a build folder configured
    # before they were set keeps its old ones in CMakeCache.txt.
    fail "$what is not set (a build folder configured earlier: remove its CMakeCache.txt)"
  fi
}
check_flag "dynamic base" "$dll_flags" 0x40
check_flag "NX compatible" "$dll_flags" 0x100
check_flag "terminal-server aware" "$dll_flags" 0x8000
if [[ $arch == i686 ]]; then
  check_flag "large-address aware" "$file_flags" 0x20
else
  check_flag "high-entropy VA" "$dll_flags" 0x20
fi
# Dynamic base means nothing without the relocations to move the image.
if grep -Eq '^Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$headers"; then
  pass "relocations kept"
else
  fail "no base relocations"
fi

# The manifest resource (RT_MANIFEST, 24) as windres prints the program's resources.
manifest=$("$triple-windres" -J coff -i "$exe" -O rc | sed -n '/^1 24 /,/^END/p')
manifest_has() {
  local what=$1 wanted=$2 text=$3
  if grep -Fq -- "$text" <<<"$manifest"; then
    [[ $wanted == yes ]] && pass "manifest: $what" || fail "manifest: $what ($text)"
  else
    [[ $wanted == no ]] && pass "manifest: no $what" || fail "manifest: no $what ($text)"
  fi
}
if [[ -z $manifest ]]; then
  fail "no manifest resource"
else
  manifest_has "administrator rights" yes 'level=""requireAdministrator""'
  manifest_has "long paths" yes '>true</longPathAware>'
  manifest_has "Windows 7 entry" yes '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'
  manifest_has "Windows 8.1 entry" no '{1f676c76-80e1-4239-95bb-83d0f6d0da78}'
  manifest_has "Windows 10 entry" no '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
fi

if [[ -n $ca_file ]]; then
  if verified=$(osslsigncode verify -CAfile "$ca_file" -in "$exe" 2>&1); then
    pass "Authenticode signature verified"
  else
    fail "Authenticode signature: $(tail -n 5 <<<"$verified")"
  fi
fi

if ((failures != 0)); then
  echo "check-windows-program: $failures check(s) of $exe failed" >&2
  exit 1
fi
