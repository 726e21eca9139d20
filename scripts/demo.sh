#!/usr/bin/env bash
# The demo: builds the installer, makes the demo package repository, serves it on loopback with
# the dev server, installs into a fresh demo prefix through the installer's window (on a private
# virtual display, clicked through like a user, with a screenshot of every page in
# out/demo/screens), and shows where everything landed.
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
shot 1-waiting
sleep 5  # the waiting page stays at least 4 s
shot 2-components
click 170 350  # 立刻安装
sleep 1.5
shot 3-resources
click 170 349  # 下一步 (the demo packages are small: the progress page passes in a moment)
# The completion page sends the channel report last.
for _ in $(seq 300); do
  grep -q '/channel/save' "$out/reports.jsonl" 2>/dev/null && break
  sleep 0.2
done
sleep 1
shot 4-done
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
