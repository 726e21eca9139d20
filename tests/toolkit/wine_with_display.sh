#!/bin/sh
# Runs a Windows test program under Wine with an X display: Direct2D under Wine draws through
# OpenGL, which needs one even to draw into memory. The caller's display when it has one (one
# Xvfb for a whole run is quickest), else a private Xvfb for this program alone.
# Usage: wine_with_display.sh WINE PROGRAM [ARGS...]
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
number_file=$(mktemp)
Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >"$number_file" 2>/dev/null &
xvfb=$!
while [ ! -s "$number_file" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "wine_with_display: Xvfb did not start" >&2
    rm -f "$number_file"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$number_file")
export DISPLAY
"$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -f "$number_file"
exit $status
