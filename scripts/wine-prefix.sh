# Sourced by the scripts that run the Windows program under Wine.

# wine_prefix_start: starts the Wine server of $WINEPREFIX and makes the prefix. The server is
# started first and waited for (it detaches itself once it listens), so that it holds none of
# the caller's pipes, and so that the first program never finds it still starting: that
# program would start a second server, and the prefix wineboot made would be lost with it.
# Fails, saying so, when the prefix is not whole afterwards.
wine_prefix_start() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine64 wineboot -i </dev/null >/dev/null 2>&1
  if ! wine64 reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v ProductName \
    </dev/null >/dev/null 2>&1; then
    echo "the Wine prefix $WINEPREFIX was not made: its registry lacks the system's keys" >&2
    return 1
  fi
}

# wine_private_profile: Wine links the profile's Desktop, Documents and the like to the home
# folder's; real folders in their place keep what a program writes there inside the prefix.
wine_private_profile() {
  local folder
  for folder in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
  done
}
