#!/usr/bin/env bash
# The Windows program's unattended installation under Wine: builds kivelo-installer.exe
# (x86_64, the build that runs here) and the Linux dev server, serves the demo repository on
# loopback, installs into a fresh Wine prefix of its own and checks what landed: the uninstall
# entry in the 32-bit registry view (WOW6432Node), the app key, the Run value, the files and the
# desktop shortcut (read with lnkinfo). Any wrong result fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH=$PATH:/usr/lib/wine
jobs=$(nproc)

# Quiet when it builds; its whole output when it fails.
if ! build_log=$(bash scripts/build-windows.sh x86_64 2>&1); then
  echo "$build_log" >&2
  exit 1
fi
nice -n 10 cmake --build build -j "$jobs" --target kivelo-dev-server kivelo-repo-builder >/dev/null
exe=$PWD/build-win-x86_64/app/kivelo-installer.exe

out=$PWD/build-win-x86_64/install-test
rm -rf "$out"
mkdir -p "$out/home"
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links the profile's Desktop and Documents to the home folder's: a scratch home keeps the
# installation's shortcut and data folder out of the real one.
export HOME=$out/home
mkdir -p "$WINEPREFIX"
# Started detached, so that no Windows program's server holds this script's pipes.
setsid wineserver -p </dev/null >/dev/null 2>&1 &
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT
wine64 wineboot -i </dev/null >/dev/null 2>&1
user=$(id -un)
profile=$WINEPREFIX/drive_c/users/$user
for folder in "$profile"/*; do
  if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
done

# The package server, on a free loopback port, and the installer's pointer to it.
coproc SERVER { exec build/tools/dev_server/kivelo-dev-server "$out/repo" 0 "$out/reports.jsonl"; }
server_pid=${SERVER_PID:?}
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port/install/"
build/tools/repo_builder/kivelo-repo-builder --out "$out/repo" --base-url "$base" >/dev/null
mkdir -p "$profile/Documents/Kivelo"
printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' "$base" "$port" \
  >"$profile/Documents/Kivelo/devconfig.ini"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# expect DESCRIPTION COMMAND...: passes when the command succeeds.
expect() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

echo "== unattended installation under Wine (prefix $WINEPREFIX)"
status=0
(cd "$out" && timeout 900 wine64 "$exe" --silent --components=GameCenter,Rainmeter \
  --log="C:\\users\\$user\\install.log" </dev/null >"$out/installer.out" 2>&1) || status=$?
cat "$out/installer.out"
if [ "$status" -eq 0 ]; then pass "exit code 0"; else fail "exit code $status (log: $profile/install.log)"; fi
expect "a finished line in the output" grep -q '\[100%\] finished' "$out/installer.out"

# Registry: read with Wine's reg, whose text is in the console's code page: in a Chinese
# locale that is GBK, which spells the Chinese values. Each check wants `NAME REG_SZ VALUE`.
install_dir="C:\\users\\$user\\AppData\\Roaming\\Kivelo"
reg_read() {
  local key=$1 file=$out/$2.txt
  if ! LC_ALL=zh_CN.UTF-8 wine64 reg query "$key" </dev/null >"$file.gbk" 2>&1; then
    fail "no key $key"
  fi
  iconv -f GBK -t UTF-8 "$file.gbk" | tr -d '\r' >"$file"
}
expect_value() {
  local key=$1 name=$2 value=$3
  if grep -Fxq "    $name    REG_SZ    $value" "$out/$key.txt"; then
    pass "$key: $name = $value"
  else
    fail "$key: $name is not \"$value\": $(grep -F "    $name    " "$out/$key.txt" || echo absent)"
  fi
}
reg_read 'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' uninstall
expect_value uninstall DisplayName "奇乐奇乐"
expect_value uninstall Publisher "奇乐奇乐团队"
expect_value uninstall InstallLocation "$install_dir"
expect_value uninstall DisplayIcon "$install_dir\\Starter.exe"
expect_value uninstall UninstallString "$install_dir\\uninstall.exe"
# The 32-bit program never writes the 64-bit view.
if wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' /reg:64 \
  </dev/null >/dev/null 2>&1; then
  fail "an uninstall entry in the 64-bit view"
else
  pass "no uninstall entry in the 64-bit view"
fi
reg_read 'HKCU\Software\kivelo' app
expect_value app installDir "$install_dir"
expect_value app ProductVersion "2.1.0"
expect_value app KiveloAppData "C:\\users\\$user\\Documents\\Kivelo"
reg_read 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' run
expect_value run kivelo "$install_dir\\Starter.exe"

# Files: the chosen modules and the launcher, and not the ones left out.
root=$profile/AppData/Roaming/Kivelo
for file in Starter.exe Main/KIVELO.exe GameCenter/GameCenter.exe; do
  if [ -f "$root/$file" ]; then pass "file $file"; else fail "no file $file in $root"; fi
done
if [ -e "$root/Companion" ]; then fail "Companion installed though not chosen"; else pass "no Companion"; fi

# The desktop shortcut: a shell link to the launcher, started in the product's folder.
link=$profile/Desktop/kivelo.lnk
if lnkinfo "$link" >"$out/lnkinfo.txt" 2>&1; then
  expect "shortcut target $install_dir\\Starter.exe" \
    grep -Fq "$install_dir\\Starter.exe" "$out/lnkinfo.txt"
  expect "shortcut working directory $install_dir" \
    grep -Fxq "	Working directory		: $install_dir" "$out/lnkinfo.txt"
else
  fail "no readable shortcut $link: $(cat "$out/lnkinfo.txt")"
fi

# The reports reached the server: one per chosen module, the upgrade marker and the channel.
if [ "$(grep -c . "$out/reports.jsonl" 2>/dev/null || true)" = 4 ] &&
  grep -q '/channel/save' "$out/reports.jsonl"; then
  pass "4 reports, the channel report among them"
else
  fail "reports: $(cat "$out/reports.jsonl" 2>/dev/null || echo none)"
fi

if [ "$failures" -ne 0 ]; then
  echo "== $failures check(s) failed (files in $out)"
  exit 1
fi
echo "== the unattended installation under Wine: every check passed"
