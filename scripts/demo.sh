#!/usr/bin/env bash
# The demo: builds the installer, makes the demo package repository, serves it on loopback with
# the dev server, installs into a fresh demo prefix with the unattended mode, and shows where
# everything landed.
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
echo "== unattended installation into $KIVELO_PREFIX"
build/app/kivelo-installer --silent --components=GameCenter,Rainmeter,AndroidSimulator,Companion \
  --install-dir='C:\Program Files\Kivelo' --log="$out/installer.log"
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
