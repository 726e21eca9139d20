#!/bin/sh
# Runs a Windows test program under Wine with an X display: Direct2D under Wine draws through
# OpenGL, which needs one even to draw into memory.
# Usage: wine_with_display.sh WINE PROGRAM [ARGS...]
#
# The caller's display when it has one. Otherwise one Xvfb per Wine prefix, shared by the
# test programs and ended when the prefix's Wine server ends: one display for all of them, as
# the Wine desktop process (started by the first program) stays on the display it found.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
prefix=${WINEPREFIX:-$HOME/.wine}
wineserver=$(dirname "$1")/wineserver
mkdir -p "$prefix"
state=$prefix/.kivelo-xvfb
exec 9>"$state.lock"
flock 9
display=
if [ -s "$state" ]; then
  read -r display pid <"$state"
  kill -0 "$pid" 2>/dev/null || display=
fi
if [ -z "$display" ]; then
  number_file=$(mktemp)
  # Detached, so that no test's pipes are held; the watcher ends Xvfb with the Wine server.
  setsid sh -c 'Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$1" >/dev/null 2>&1 &
    xvfb=$!
    echo $xvfb >"$1.pid"
    "$2" -w
    kill $xvfb' sh "$number_file" "$wineserver" </dev/null >/dev/null 2>&1 9>&- &
  tries=0
  while [ ! -s "$number_file" ] || [ ! -s "$number_file.pid" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
      echo "wine_with_display: Xvfb did not start" >&2
      exit 1
    fi
    sleep 0.05
  done
  display=:$(head -n 1 "$number_file")
  echo "$display $(cat "$number_file.pid")" >"$state"
  rm -f "$number_file" "$number_file.pid"
fi
exec 9>&-
DISPLAY=$display
export DISPLAY
exec "$@"
