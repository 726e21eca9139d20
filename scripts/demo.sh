#!/usr/bin/env bash
# The demo: builds the installer, makes the demo package repository, serves it on loopback with
# the dev server, installs into a fresh demo prefix through the installer's window (on a private
# virtual display, clicked through like a user, with a screenshot of every page in
# out/demo/screens, the progress page included), and shows where everything landed.
#
#   scripts/demo.sh             the Linux program, over its imitation of a Windows machine
#   scripts/demo.sh --windows   the Windows program (the x86_64 build) under Wine, in a Wine
#                               prefix of its own; screenshots in out/demo/screens-windows
set -euo pipefail
cd "$(dirname "$0")/.."
windows=false
case "${1:-}" in
  "") ;;
  --windows) windows=true ;;
  *)
    echo "usage: $0 [--windows]" >&2
    exit 2
    ;;
esac
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target kivelo-installer kivelo-reg kivelo-dev-server kivelo-repo-builder

pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  if $windows; then wineserver -k >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
user=$(id -un)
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
  mkdir -p "$WINEPREFIX"
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  echo "== a fresh Wine prefix: $WINEPREFIX"
  wine64 wineboot -i </dev/null >/dev/null 2>&1
  for folder in "$WINEPREFIX/drive_c/users/$user"/*; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
  done
  drive_c=$WINEPREFIX/drive_c
  installer=(wine64 "$PWD/build-win-x86_64/app/kivelo-installer.exe")
else
  out=$PWD/out/demo
  screens=$out/screens
  rm -rf "$out"
  mkdir -p "$out" "$screens"
  export KIVELO_PREFIX=$out/prefix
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

# A display of our own, with a compositor for the translucent window.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$out/display")" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
xcompmgr 2>/dev/null &
pids+=($!)

echo "== installation through the window into $drive_c (display $DISPLAY)"
"${installer[@]}" 2>"$out/installer.log" &
installer_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^奇乐奇乐安装$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the installer window did not appear (see $out/installer.log)"; exit 1; }
shot() { import -window "$window" "$screens/$1.png"; echo "   screenshot: ${screens#"$PWD"/}/$1.png"; }
click() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.2 click 1; }
# Polls screenshots until `test` (an ImageMagick fx expression on the window's picture) holds.
wait_for() {
  for _ in $(seq 150); do
    import -window "$window" "$out/probe.png" 2>/dev/null &&
      [ "$(convert "$out/probe.png" -format "%[fx:$1]" info: 2>/dev/null)" = 1 ] && return 0
    sleep 0.2
  done
  echo "   (the window never showed what was awaited: $1)"
}
button_face='p{170,349}.b>0.78 && p{170,349}.r<0.7 && p{170,349}.g<0.7'
# Waits for an animation to end: Wine draws a frame in several times the time (Direct2D through
# a software OpenGL), so the Windows program's slides take that much longer.
if $windows; then slow=4; else slow=1; fi
pause() { sleep "$(awk "BEGIN { print $1 * $slow }")"; }
# A window is mapped before its first picture: one colour all over is not painted yet.
wait_for 'standard_deviation>0.02'
shot 1-waiting
wait_for "$button_face"  # the waiting page stays at least 4 s, then the components show
pause 1  # the page slides in
shot 2-components
# The keyboard: Tab past the caption's buttons to the list, Down to its second row.
xdotool key --delay 100 Tab Tab Tab Down
sleep 0.5
shot 2b-keyboard-focus
# A row's description as a tooltip, shown after the hover delay in a window of its own.
xdotool mousemove --window "$window" 200 195
sleep 1.5
import -window root "$screens/2c-tooltip.png"
echo "   screenshot: ${screens#"$PWD"/}/2c-tooltip.png"
click 170 350  # 立刻安装
pause 1.5
wait_for "$button_face"  # the next page's button is in place
shot 3-resources
# The demo packages are small: the progress page would pass in a moment. The main package
# pauses for a few seconds after its first kilobyte, so the page can be seen.
main_package=$(cd "$out/repo/install/packages" && ls Main-*)
curl -fsS -d '' "http://127.0.0.1:$port/_control/fault?path=/install/packages/$main_package&stall=1024&stall_ms=6000&times=1" >/dev/null
click 170 349  # 下一步
wait_for "!($button_face)"
pause 1  # the page slides in
shot 4-progress
# The pause ends with the transfer cut: the installer asks whether to try again, and the demo
# answers "继续安装" with Enter (the box has the keyboard focus).
for _ in $(seq 150); do
  xdotool search --onlyvisible --name '^mesagebox$' >/dev/null 2>&1 && break
  sleep 0.2
done
import -window root "$screens/4b-retry-question.png"
echo "   screenshot: ${screens#"$PWD"/}/4b-retry-question.png"
xdotool key Return
# The completion page sends the channel report last.
for _ in $(seq 300); do
  grep -q '/channel/save' "$out/reports.jsonl" 2>/dev/null && break
  sleep 0.2
done
pause 1
shot 5-done
click 170 349  # 立即体验: starts the product and ends the installer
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
