#!/usr/bin/env bash
# fuzz/make_corpus.sh OUT_DIR
#
# Writes the seed inputs of every fuzz target into OUT_DIR/<target>/, made from real inputs:
# the demo repository's manifest and packages (kivelo-repo-builder), the registry hives of a
# prefix written through kivelo-reg, the INI files the installer reads, archives made by 7zz
# (with the extraction tests' fixtures) and the response headers of the dev server. The tools
# come from the normal build in build/ and are built there when missing. Nothing here is
# committed: the seeds are remade whenever they are missing.
set -euo pipefail
out=$(realpath -m "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIVELO_TOOLS_BUILD:-$root/build}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DKIVELO_WERROR=ON >/dev/null
fi
cmake --build "$build" --target kivelo-repo-builder kivelo-reg kivelo-dev-server >/dev/null
repo_builder=$build/tools/repo_builder/kivelo-repo-builder
reg=$build/tools/reg/kivelo-reg
dev_server=$build/tools/dev_server/kivelo-dev-server

work=$(mktemp -d "${TMPDIR:-/tmp}/kivelo-seeds-XXXXXX")
server_pid=
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
cleanup() {
  if [[ -n $server_pid ]]; then stop_server; fi
  rm -rf "$work"
}
trap cleanup EXIT

rm -rf "$out"
mkdir -p "$out"/{manifest,reg_hive,profile,extract,host_path,response_headers,command_line,safe_name,signature}
# seed TARGET NAME: standard input becomes one seed.
seed() { cat > "$out/$1/$2"; }

# --- the demo repository, served by the dev server ------------------------------------------
mkdir -p "$work/repo"
"$dev_server" "$work/repo" 0 "$work/reports.log" > "$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")
base="http://127.0.0.1:$port"
"$repo_builder" --out "$work/repo" --base-url "$base/install/" --payload 4096 >/dev/null
"$repo_builder" --embedded "$work/embedded.7z" --payload 2048 >/dev/null

# --- manifest: the demo manifests, online and embedded, and the edge shapes of the format ----
cp "$work/repo/install/widgets_config.kive" "$out/manifest/demo"
7zz e -so "$work/embedded.7z" widgets_config.kive > "$out/manifest/demo-embedded" 2>/dev/null ||
  true
printf '[]' | seed manifest empty-array
printf '[null, 1, "x", {"appPath": "Main", "id": 7}]' | seed manifest mixed
printf '{"appPath": "Main"}' | seed manifest object-root

# --- response headers: what the dev server answers to the installer's kinds of request -------
manifest_url="$base/install/widgets_config.kive"
package=$(find "$work/repo/install/packages" -name 'Main-*.7z' | head -1)
package_url="$base/install/${package#"$work/repo/install/"}"
headers() {  # headers NAME CURL_ARGS...
  local name=$1
  shift
  curl -s -o /dev/null -D "$out/response_headers/$name" "$@" || true
}
headers get "$manifest_url"
headers head -I "$package_url"
headers range -r 100- "$package_url"
headers range-ignored -r 100- "$package_url?ignore_range=1"
headers not-found "$base/install/missing.7z"
headers status-500 "$manifest_url?status=500"
headers redirect -L "$manifest_url?redirect=$(printf %s "$manifest_url" | sed 's/:/%3A/g')"
headers no-length "$package_url?no_length=1"
headers lie-length "$package_url?lie_length=5"
headers continue -H 'Expect: 100-continue' --data-binary @"$out/manifest/demo" "$base/report"
stop_server

# --- registry hives: a prefix written through the registry layer -----------------------------
export KIVELO_PREFIX=$work/prefix
{
  k='HKLM\SOFTWARE\Kivelo'
  "$reg" add "$k" /v InstallPath /d 'C:\Program Files\Kivelo' /f
  "$reg" add "$k" /v Version /d '3.2.1.0' /f
  "$reg" add "$k" /ve /d '默认 "quoted" \ back' /f
  "$reg" add "$k" /v Count /t REG_DWORD /d 42 /f
  "$reg" add "$k" /v Big /t REG_QWORD /d 1234567890123 /f
  "$reg" add "$k" /v Path /t REG_EXPAND_SZ /d '%ProgramFiles%\Kivelo' /f
  "$reg" add "$k" /v Names /t REG_MULTI_SZ /d 'Main\0Browser\0Launch' /f
  "$reg" add "$k" /v Blob /t REG_BINARY /d 00ff10ab /f
  "$reg" add "$k" /v Nothing /t REG_NONE /f
  "$reg" add "$k\Modules\WallPaper" /v unzipSize /t REG_DWORD /d 1024 /f
  u='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kivelo'
  "$reg" add "$u" /v DisplayName /d '奇乐 Kivelo' /f /reg:32
  "$reg" add "$u" /v UninstallString /d '"C:\Program Files\Kivelo\uninst.exe"' /f /reg:32
  "$reg" add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Kivelo \
    /d '"C:\Program Files\Kivelo\Kivelo.exe" -autorun' /f
} >/dev/null
for hive in "$KIVELO_PREFIX"/registry/*.reg; do
  name=$(basename "$hive" .reg)
  # The target reads every hive under HKEY_LOCAL_MACHINE.
  sed "s/^\[$name/[HKEY_LOCAL_MACHINE/" "$hive" | seed reg_hive "$name"
done
printf '' | seed reg_hive empty

# --- INI files: the installer's devconfig.ini in each encoding, and the prefix's own ---------
devconfig=$(printf '[install]\r\nurlrequest=%s/install/\r\nfilewidget=widgets_config.kive\r\n[report]\r\nurlreport=%s\r\n' "$base" "$base")
printf '%s' "$devconfig" | seed profile devconfig
{ printf '\xEF\xBB\xBF%s' "$devconfig"; } | seed profile devconfig-bom
{ printf '\xFF\xFE'; printf '%s' "$devconfig" | iconv -f UTF-8 -t UTF-16LE; } | seed profile devconfig-utf16
printf '; comment\n [ Install ] \n URLRequest = "http://a/ quoted " \n[install]\nurlrequest=second\n' |
  seed profile quoted
cp "$KIVELO_PREFIX/drives.ini" "$out/profile/drives"
[[ -f $KIVELO_PREFIX/system.ini ]] && cp "$KIVELO_PREFIX/system.ini" "$out/profile/system"

# --- archives: the demo packages, the extraction fixtures, and links made by 7zz -------------
small() { find "$@" -type f -size -64k; }
for f in $(small "$work/repo/install/packages" "$work/repo/install/resources") "$work/embedded.7z"; do
  cp "$f" "$out/extract/demo-$(basename "$f")"
done
bash "$root/tests/extract/make_fixtures.sh" "$work/fixtures" >/dev/null 2>&1
for f in $(small "$work/fixtures" -maxdepth 1); do cp "$f" "$out/extract/fixture-$(basename "$f")"; done
# Each method and container on one small tree (the fixtures' own trees are too large for
# seeds), with links inside and out of it, a hard link and a read-only file.
mkdir -p "$work/archives/tree/sub" && cd "$work/archives"
seq 1 300 | sed 's/^/line of wallpaper text /' > tree/sub/file.txt
printf '#!/bin/sh\n' > tree/run.sh && chmod 755 tree/run.sh
printf 'r\n' > tree/ro.txt && chmod 444 tree/ro.txt
seven() {  # seven TREE NAME 7ZZ_SWITCHES...
  local tree=$1 name=$2
  shift 2
  (cd "$tree" && 7zz a -bd -bso0 -bsp0 "$@" "$out/extract/$name" . >/dev/null)
}
cp -a tree links
ln -s sub/file.txt links/inside-link
ln -s ../../outside links/sub/outside-link
ln links/sub/file.txt links/hard.txt
seven links links.7z -snl -snh
seven links links.zip -tzip -snl
seven tree lzma.7z -m0=LZMA
seven tree lzma2.7z -m0=LZMA2 -ms=off
seven tree ppmd.7z -m0=PPMd
seven tree bcj.7z -m0=BCJ -m1=LZMA
seven tree delta.7z -m0=Delta:4 -m1=LZMA2
seven tree deflate.7z -m0=Deflate
seven tree bzip2.7z -m0=BZip2
seven tree copy.7z -m0=Copy
seven tree aes.7z -m0=LZMA2 -pSecret -mhe=on
seven tree deflate.zip -tzip -mm=Deflate
seven tree store.zip -tzip -mm=Copy
(cd tree/sub && bsdtar -c --format raw --lzma -f "$out/extract/file.lzma" file.txt)
cd "$root"

# --- Windows paths: the installer's own folders and the shapes the translation handles -------
paths=(
  'C:\Program Files (x86)\Kivelo\Main\kiveloservice.exe'
  'c:/users/fuzz/documents/Kivelo/devconfig.ini'
  'C:\users\fuzz\AppData\Local\Temp\Mai1A2B.TMP'
  'D:\Games\Kivelo\..\..\..\etc'
  '\\?\C:\windows\system32\.\..\drivers'
  'C:..\..\x'
  '..\..\..\..\tmp'
  'Main\kiveloservice.exe'
  '\\server\share\x'
  'E:\unmapped'
)
for i in "${!paths[@]}"; do printf '%s' "${paths[$i]}" | seed host_path "path-$i"; done

# --- command lines: the programs the installer starts, their arguments split at U+FFFF ---------
lines=(
  'C:\Program Files\Kivelo\Main\kiveloservice.exe\uffffuninstall'
  'C:\Users\x\AppData\Local\Temp\And1.TMP.exe\uffff/S\uffff/D=C:\My Games\A'
  'C:\Old" --evil "x\Main\kiveloservice.exe\uffffuninstall'
  'p\uffffa\\\\"b\uffff\uffffends\\\\\ufffftab\there\uffff奇乐 壁纸'
)
for i in "${!lines[@]}"; do
  printf "${lines[$i]//%/%%}" | iconv -f UTF-8 -t UTF-16LE | seed command_line "line-$i"
done

# --- Names made from manifest keys, versions and URL names -----------------------------------
names=('Main2.1.0' '../X1' '..\X' 'CON' 'nul.txt' 'COM1 .x' 'a:b' 'x. . ' '..' '奇乐1.0' 'config.kive')
for i in "${!names[@]}"; do printf '%s' "${names[$i]}" | seed safe_name "name-$i"; done

# --- Signature files and keys in minisign's formats ------------------------------------------
mkdir -p "$work/sig" && printf '[]\n' >"$work/sig/m"
minisign -G -W -p "$work/sig/k.pub" -s "$work/sig/k.key" >/dev/null
minisign -S -s "$work/sig/k.key" -m "$work/sig/m" -x "$work/sig/m.sig" >/dev/null
seed signature sig <"$work/sig/m.sig"
seed signature pub <"$work/sig/k.pub"
seed signature key <"$work/sig/k.key"
printf 'file\0timestamp:1767225600\tfile:m' | seed signature split

echo "make_corpus: seeds in $out: $(find "$out" -type f | wc -l) files"
