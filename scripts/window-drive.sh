# Sourced by the scripts that show the installer's window (demo.sh, test-windows.sh,
# test-windows-install.sh): a private display, and the click-through of a whole installation
# like a user, with a screenshot of every page.
#
#   start_private_display WIDTHxHEIGHT [compositor]
#   window=$(installer_window)
#   drive_installation WINDOW SCREENS PORT REPO REPORTS SLOW [SCALE]
#
# WINDOW is the X window of the installer (title 奇乐奇乐安装) on $DISPLAY, SCREENS the folder
# for the screenshots, PORT the dev server's port, REPO its repository, REPORTS the file it logs
# the reports to, SLOW how many times longer the program's animations take (Wine draws a frame
# in several times the time, through a software OpenGL), SCALE the screen's scale (2 at 192 DPI:
# the window and every place in it twice as large; 1 by default). The installation meets a cut
# transfer on the way and goes on through the retry question. Returns non-zero, saying why, as
# soon as the window does not show what a page should; the installer is left running then.

# Starts an Xvfb display of its own (and, with "compositor", a compositor for translucent
# windows) and exports DISPLAY; the processes go to the caller's `display_pids` array, for it
# to end them. Fails when the display did not start.
start_private_display() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$display_file" </dev/null >/dev/null 2>&1 &
  display_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  DISPLAY=:$(head -n 1 "$display_file")
  rm -f "$display_file"
  [[ $DISPLAY =~ ^:[0-9]+$ ]] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY
  if [ "${2:-}" = compositor ]; then
    xcompmgr </dev/null >/dev/null 2>&1 &
    display_pids+=($!)
  fi
}

# Polls screenshots until `test` (an ImageMagick fx expression on the window's picture) holds.
_drive_wait_for() {
  for _ in $(seq 150); do
    import -window "$_drive_window" "$_drive_screens/.probe.png" 2>/dev/null &&
      [ "$(convert "$_drive_screens/.probe.png" -format "%[fx:$1]" info: 2>/dev/null)" = 1 ] &&
      return 0
    sleep 0.2
  done
  echo "the window never showed what was awaited: $2" >&2
  return 1
}
_drive_shot() {
  import -window "${3:-$_drive_window}" "$_drive_screens/$1.png" || return 1
  echo "   screenshot: ${_drive_screens#"$PWD"/}/$1.png ($2)"
}
# A place of the 340x420 layout on the window as shown at the screen's scale.
_drive_at() { awk "BEGIN { print int($1 * $_drive_scale + 0.5) }"; }
_drive_click() {
  xdotool mousemove --window "$_drive_window" "$(_drive_at "$1")" "$(_drive_at "$2")" sleep 0.2 click 1
}
_drive_pause() { sleep "$(awk "BEGIN { print $1 * $_drive_slow }")"; }
# Waits for a shown window titled $1; false after about 30 s.
_drive_wait_window() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

# Prints the id of the installer's window once it is shown; false after about 20 s.
installer_window() {
  local window
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^奇乐奇乐安装$' 2>/dev/null | head -1)
    [ -n "$window" ] && echo "$window" && return 0
    sleep 0.2
  done
  return 1
}

drive_installation() {
  _drive_window=$1 _drive_screens=$2 _drive_slow=$6 _drive_scale=${7:-1}
  local port=$3 repo=$4 reports=$5
  local face="p{$(_drive_at 170),$(_drive_at 349)}"
  local button_face="$face.b>0.78 && $face.r<0.7 && $face.g<0.7"
  rm -f "$_drive_screens/.probe.png"
  # A window is mapped before its first picture: one colour all over is not painted yet.
  _drive_wait_for 'standard_deviation>0.02' "a painted waiting page" || return 1
  _drive_shot 1-waiting "waiting" || return 1
  # The waiting page stays at least 4 s, then the components show.
  _drive_wait_for "$button_face" "the component page's install button" || return 1
  _drive_pause 1 # the page slides in
  _drive_shot 2-components "components" || return 1
  # The keyboard: Tab past the caption's buttons to the list, Down to its second row.
  xdotool key --delay 100 Tab Tab Tab Down
  sleep 0.5
  _drive_shot 2b-keyboard-focus "the list's focus ring" || return 1
  # A row's description as a tooltip, shown after the hover delay in a window of its own.
  xdotool mousemove --window "$_drive_window" "$(_drive_at 200)" "$(_drive_at 195)"
  sleep 1.5
  _drive_shot 2c-tooltip "a row's tooltip" root || return 1
  _drive_click 170 350 # 立刻安装
  _drive_pause 1.5
  _drive_wait_for "$button_face" "the resource page's next button" || return 1
  _drive_shot 3-resources "resources" || return 1
  # The demo packages are small: the progress page would pass in a moment. The main package
  # pauses for a few seconds after its first kilobyte, so the page can be seen.
  local main_package
  main_package=$(cd "$repo/install/packages" && ls Main-*)
  curl -fsS -d '' "http://127.0.0.1:$port/_control/fault?path=/install/packages/$main_package&stall=1024&stall_ms=6000&times=1" >/dev/null ||
    return 1
  _drive_click 170 349 # 下一步
  _drive_wait_for "!($button_face)" "the progress page" || return 1
  _drive_pause 1 # the page slides in
  _drive_shot 4-progress "progress" || return 1
  # The pause ends with the transfer cut: the installer asks whether to try again, and Enter
  # answers "继续安装" (the box has the keyboard focus).
  _drive_wait_window mesagebox || return 1
  _drive_shot 4b-retry-question "the retry question" root || return 1
  xdotool key Return
  # The completion page sends the channel report last.
  local sent=false
  for _ in $(seq 300); do
    grep -q '/channel/save' "$reports" 2>/dev/null && sent=true && break
    sleep 0.2
  done
  $sent || {
    echo "the installation never reached its completion page (no channel report)" >&2
    return 1
  }
  _drive_pause 1
  _drive_shot 5-done "completion" || return 1
  _drive_click 170 349 # 立即体验: starts the product and ends the installer
  rm -f "$_drive_screens/.probe.png"
}
