#!/usr/bin/env bash
# The demo: builds the installer, makes the demo package repository, serves it on loopback with
# the dev server, installs into a fresh demo prefix through the installer's window (on a private
# virtual display, clicked through like a user, with a screenshot of every page in
# out/demo/screens, the progress page included), and shows where everything landed.
#
#   scripts/demo.sh             the Linux program, over its imitation of a Windows machine
#   scripts/demo.sh --windows   the Windows program (the x86_64 build) under Wine, in a Wine
#                               prefix of its own; screenshots in out/demo/screens-windows
#   scripts/demo.sh --scale 2   either of them on a screen at 200 % (GDK_SCALE=2; under Wine
#                               192 DPI): the window 680x840, drawn at the screen's pixels
set -euo pipefail
cd "$(dirname "$0")/.."
windows=false
scale=1
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=true ;;
    --scale)
      scale=${2:-}
      [ "$scale" = 1 ] || [ "$scale" = 2 ] || { echo "--scale takes 1 or 2" >&2; exit 2; }
      shift
      ;;
    *)
      echo "usage: $0 [--windows] [--scale 1|2]" >&2
      exit 2
      ;;
  esac
  shift
done
bash scripts/install-deps.sh
source scripts/window-drive.sh
source scripts/wine-prefix.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target kivelo-installer kivelo-reg kivelo-dev-server kivelo-repo-builder

pids=()
display_pids=()
cleanup() {
  kill "${pids[@]}" "${display_pids[@]}" 2>/dev/null || true
  if $windows; then wineserver -k >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
user=$(id -un)
# A display of our own, with a compositor for the translucent window, there before the Wine
# prefix's first program: Wine's desktop stays on whatever display that program found.
if [ "$scale" = 2 ]; then start_private_display 1600x1200 compositor; else start_private_display 800x600 compositor; fi
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
if $windows; then
  bash scripts/build-windows.sh x86_64 >/dev/null
  out=$PWD/out/demo/windows
  screens=$PWD/out/demo/screens-windows
  rm -rf "$out" "$screens"
  mkdir -p "$out/home" "$screens"
  export PATH=$PATH:/usr/lib/wine WINEPREFIX=$out/wineprefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine links the profile's Desktop and Documents to the home folder's: a scratch home, and
  # real folders in their place, keep the demo's files in its prefix.
  export HOME=$out/home
  echo "== a fresh Wine prefix: $WINEPREFIX"
  wine_prefix_start
  wine_private_profile
  if [ "$scale" = 2 ]; then
    wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f </dev/null >/dev/null
    # The desktop reads the setting when the prefix's server starts again.
    wineserver -k >/dev/null 2>&1 || true
    wine_prefix_start
  fi
  drive_c=$WINEPREFIX/drive_c
  installer=(wine64 "$PWD/build-win-x86_64/app/kivelo-installer.exe")
else
  out=$PWD/out/demo
  screens=$out/screens
  rm -rf "$out"
  mkdir -p "$out" "$screens"
  export KIVELO_PREFIX=$out/prefix
  if [ "$scale" = 2 ]; then export GDK_SCALE=2; fi
  drive_c=$KIVELO_PREFIX/drive_c
  installer=(build/app/kivelo-installer)
fi
reg=build/tools/reg/kivelo-reg

# The package server, on a free loopback port.
coproc SERVER { exec build/tools/dev_server/kivelo-dev-server "$out/repo" 0 "$out/reports.jsonl"; }
pids+=("$SERVER_PID")
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port/install/"
build/tools/repo_builder/kivelo-repo-builder --out "$out/repo" --base-url "$base" >/dev/null
echo "== package server: $base (repository $out/repo)"

# The installer finds its package server through devconfig.ini in its data directory.
data='C:\users\'"$user"'\Documents\Kivelo'
data_host="$drive_c/users/$user/Documents/Kivelo"
mkdir -p "$data_host"
printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' "$base" "$port" \
  >"$data_host/devconfig.ini"

echo "== modules"
"${installer[@]}" --list

echo "== installation through the window into $drive_c (display $DISPLAY)"
"${installer[@]}" 2>"$out/installer.log" &
installer_pid=$!
window=$(installer_window) || { echo "the installer window did not appear (see $out/installer.log)"; exit 1; }
# Wine draws a frame in several times the time (Direct2D through a software OpenGL), so the
# Windows program's slides take that much longer.
if $windows; then slow=4; else slow=1; fi
if ! drive_installation "$window" "$screens" "$port" "$out/repo" "$out/reports.jsonl" "$slow" "$scale"; then
  echo "the demo installation stopped (the installer's diagnostics: $out/installer.log)" >&2
  exit 1
fi
wait "$installer_pid" || true
echo "== registry"
if $windows; then
  # Wine's own reg, in a Chinese locale: its text is in the console's code page, GBK there.
  for key in 'HKCU\SOFTWARE\kivelo' \
    'HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' \
    'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'; do
    LC_ALL=zh_CN.UTF-8 wine64 reg query "$key" </dev/null | iconv -f GBK -t UTF-8
  done
else
  "$reg" query 'HKCU\SOFTWARE\kivelo'
  "$reg" query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' /reg:32
  "$reg" query 'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
fi
echo "== files (data directory: $data)"
if $windows; then
  # The files the installation wrote, not the Wine prefix's own.
  (cd "$drive_c" && find . -type f -newer "$out/repo" | sort)
else
  (cd "$drive_c" && find . -type f | sort)
fi
if [ -s "$out/reports.jsonl" ]; then
  echo "== reports received by the server"
  cat "$out/reports.jsonl"
fi
