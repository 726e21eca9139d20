#!/usr/bin/env bash
# The demo: builds the installer, makes the demo package repository, serves it on loopback with
# the dev server, installs into a fresh demo prefix through the installer's window (on a private
# virtual display, clicked through like a user, with a screenshot of every page in
# out/demo/screens, the progress page included), and shows where everything landed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target kivelo-installer kivelo-reg kivelo-dev-server kivelo-repo-builder

out=$PWD/out/demo
rm -rf "$out"
mkdir -p "$out"
export KIVELO_PREFIX=$out/prefix
reg=build/tools/reg/kivelo-reg

# The package server, on a free loopback port.
coproc SERVER { exec build/tools/dev_server/kivelo-dev-server "$out/repo" 0 "$out/reports.jsonl"; }
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port/install/"
build/tools/repo_builder/kivelo-repo-builder --out "$out/repo" --base-url "$base" >/dev/null
echo "== package server: $base (repository $out/repo)"

# The installer finds its package server through devconfig.ini in its data directory.
data='C:\users\'"$(id -un)"'\Documents\Kivelo'
data_host="$KIVELO_PREFIX/drive_c/users/$(id -un)/Documents/Kivelo"
mkdir -p "$data_host"
printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' "$base" "$port" \
  >"$data_host/devconfig.ini"

echo "== modules"
build/app/kivelo-installer --list

# A display of our own, with a compositor for the translucent window.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb=$!
trap 'kill "$SERVER_PID" "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$out/display")" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
xcompmgr 2>/dev/null &
compositor=$!
trap 'kill "$SERVER_PID" "$xvfb" "$compositor" 2>/dev/null || true' EXIT
mkdir -p "$out/screens"

echo "== installation through the window into $KIVELO_PREFIX (display $DISPLAY)"
build/app/kivelo-installer 2>"$out/installer.log" &
installer=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^奇乐奇乐安装$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the installer window did not appear (see $out/installer.log)"; exit 1; }
shot() { import -window "$window" "$out/screens/$1.png"; echo "   screenshot: out/demo/screens/$1.png"; }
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
# A window is mapped before its first picture: one colour all over is not painted yet.
wait_for 'standard_deviation>0.02'
shot 1-waiting
wait_for "$button_face"  # the waiting page stays at least 4 s, then the components show
sleep 1  # the page slides in
shot 2-components
# The keyboard: Tab past the caption's buttons to the list, Down to its second row.
xdotool key --delay 100 Tab Tab Tab Down
sleep 0.5
shot 2b-keyboard-focus
# A row's description as a tooltip, shown after the hover delay in a window of its own.
xdotool mousemove --window "$window" 200 195
sleep 1.5
import -window root "$out/screens/2c-tooltip.png"
echo "   screenshot: out/demo/screens/2c-tooltip.png"
click 170 350  # 立刻安装
sleep 1.5
shot 3-resources
# The demo packages are small: the progress page would pass in a moment. The main package
# pauses for a few seconds after its first kilobyte, so the page can be seen.
main_package=$(cd "$out/repo/install/packages" && ls Main-*)
curl -fsS -d '' "http://127.0.0.1:$port/_control/fault?path=/install/packages/$main_package&stall=1024&stall_ms=6000&times=1" >/dev/null
click 170 349  # 下一步
wait_for "!($button_face)"
sleep 1  # the page slides in
shot 4-progress
# The pause ends with the transfer cut: the installer asks whether to try again, and the demo
# answers "继续安装" with Enter (the box has the keyboard focus).
for _ in $(seq 150); do
  xdotool search --onlyvisible --name '^mesagebox$' >/dev/null 2>&1 && break
  sleep 0.2
done
import -window root "$out/screens/4b-retry-question.png"
echo "   screenshot: out/demo/screens/4b-retry-question.png"
xdotool key Return
# The completion page sends the channel report last.
for _ in $(seq 300); do
  grep -q '/channel/save' "$out/reports.jsonl" 2>/dev/null && break
  sleep 0.2
done
sleep 1
shot 5-done
click 170 349  # 立即体验: starts the product and ends the installer
wait "$installer" || true
echo "== registry"
"$reg" query 'HKCU\SOFTWARE\kivelo'
"$reg" query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' /reg:32
"$reg" query 'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
echo "== files (data directory: $data)"
(cd "$KIVELO_PREFIX/drive_c" && find . -type f | sort)
if [ -s "$out/reports.jsonl" ]; then
  echo "== reports received by the server"
  cat "$out/reports.jsonl"
fi
