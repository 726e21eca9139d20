# Sourced, from the checkout's top, by the test scripts that run the Windows program under Wine
# (test-windows.sh, test-windows-install.sh): the display and prefix helpers, Wine's tools on
# PATH and its quiet settings, and one clean-up at exit. Whatever happens, what the script
# started ends with it: the Wine servers of the prefixes in `wine_prefixes` (a server left
# behind holds its prefix, and ctest's pipes with it), the Linux servers in `server_pids`, and
# the private displays in `display_pids`.
source scripts/window-drive.sh
source scripts/wine-prefix.sh
export PATH=$PATH:/usr/lib/wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Parallel build and test jobs: KIVELO_JOBS where the machine is shared, else one a core.
jobs=${KIVELO_JOBS:-$(nproc)}

wine_prefixes=()
server_pids=()
display_pids=()

# stop_servers: ends the processes in `server_pids` and forgets them.
stop_servers() {
  if [ ${#server_pids[@]} -ne 0 ]; then
    kill "${server_pids[@]}" 2>/dev/null
    wait "${server_pids[@]}" 2>/dev/null || true
  fi
  server_pids=()
}

_wine_test_session_cleanup() {
  stop_servers
  local prefix
  for prefix in "${wine_prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; done
  [ ${#display_pids[@]} -eq 0 ] || kill "${display_pids[@]}" 2>/dev/null
  return 0
}
trap _wine_test_session_cleanup EXIT
