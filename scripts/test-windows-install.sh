#!/usr/bin/env bash
# The Windows program's installations under Wine: builds kivelo-installer.exe (x86_64, the build
# that runs here) and the Linux dev server, and installs the demo repository twice, each time
# into a fresh Wine prefix of its own with a package server of its own: unattended, with two
# chosen modules, and through the window on a private virtual display, clicked through like a
# user (a cut transfer and its retry question on the way), with a screenshot of every page in
# build-win-x86_64/install-test/window/screens. After each it checks what landed: the uninstall
# entry in the 32-bit registry view (WOW6432Node) and none in the 64-bit one, the app key, the
# Run value, the compatibility layer, the files, the desktop shortcut (read with lnkinfo) and
# the reports. Any wrong result fails the script. The unattended machine is set to Windows 10
# (the window's stays at Wine's Windows 7). Each time the program runs from a download folder
# of its own, beside DLLs planted under the names of the system DLLs it loads after its start
# (tests/support/planted_dll_win.c), which Wine is told to prefer to its own, as Windows would
# find them: none may be loaded.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-test-session.sh

# Quiet when it builds; its whole output when it fails.
if ! build_log=$(bash scripts/build-windows.sh x86_64 2>&1); then
  echo "$build_log" >&2
  exit 1
fi
nice -n 10 cmake --build build -j "$jobs" --target kivelo-dev-server kivelo-repo-builder >/dev/null
built_exe=$PWD/build-win-x86_64/app/kivelo-installer.exe
user=$(id -un)

out=$PWD/build-win-x86_64/install-test
rm -rf "$out"
mkdir -p "$out"
# The system DLLs that are not KnownDLLs, which the program loads after its start (the
# delay-loaded imports, and Schannel's secur32 that libcurl loads).
planted_dlls=(bcrypt crypt32 d2d1 dwrite windowscodecs secur32)
x86_64-w64-mingw32-gcc -shared -Os -o "$out/planted.dll" tests/support/planted_dll_win.c
# How the program is run: Wine is told to take a DLL of those names from the program's folder
# first (native, then its own), as Windows would; by default it takes its own and hides a
# planted one.
planted_names=$(
  IFS=,
  echo "${planted_dlls[*]}"
)
run_installer=(env "WINEDLLOVERRIDES=mscoree,mshtml=;$planted_names=n,b" wine64)

# fresh_machine NAME: a fresh Wine prefix in $out/NAME with a scratch home (Wine links the
# profile's Desktop and Documents to the home folder's), and a package server of its own on a
# free loopback port that the installer finds through its devconfig.ini; the program in a
# download folder of its own with the planted DLLs. Sets dir, profile, port, exe, WINEPREFIX
# and HOME.
fresh_machine() {
  dir=$out/$1
  mkdir -p "$dir/home" "$dir/Downloads"
  exe=$dir/Downloads/kivelo-installer.exe
  cp "$built_exe" "$exe"
  local dll
  for dll in "${planted_dlls[@]}"; do cp "$out/planted.dll" "$dir/Downloads/$dll.dll"; done
  export WINEPREFIX=$dir/wineprefix HOME=$dir/home
  wine_prefixes+=("$WINEPREFIX")
  wine_prefix_start
  wine_private_profile
  profile=$WINEPREFIX/drive_c/users/$user
  stop_servers
  coproc SERVER { exec build/tools/dev_server/kivelo-dev-server "$dir/repo" 0 "$dir/reports.jsonl"; }
  server_pids+=("${SERVER_PID:?}")
  read -r port <&"${SERVER[0]}"
  local base="http://127.0.0.1:$port/install/"
  build/tools/repo_builder/kivelo-repo-builder --out "$dir/repo" --base-url "$base" >/dev/null
  mkdir -p "$profile/Documents/Kivelo"
  printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' \
    "$base" "$port" >"$profile/Documents/Kivelo/devconfig.ini"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# expect DESCRIPTION COMMAND...: passes when the command succeeds.
expect() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# Registry: read with Wine's reg, whose text is in the console's code page: in a Chinese
# locale that is GBK, which spells the Chinese values. Each check wants `NAME REG_SZ VALUE`.
reg_read() {
  local key=$1 file=$dir/$2.txt
  if ! LC_ALL=zh_CN.UTF-8 wine64 reg query "$key" </dev/null >"$file.gbk" 2>&1; then
    fail "no key $key"
  fi
  iconv -f GBK -t UTF-8 "$file.gbk" | tr -d '\r' >"$file"
}
expect_value() {
  local key=$1 name=$2 value=$3
  if grep -Fxq "    $name    REG_SZ    $value" "$dir/$key.txt"; then
    pass "$key: $name = $value"
  else
    fail "$key: $name is not \"$value\": $(grep -F "    $name    " "$dir/$key.txt" || echo absent)"
  fi
}

# check_installation "CHOSEN MODULES" "MODULES LEFT OUT": what an installation of the machine
# made by fresh_machine must leave.
check_installation() {
  local chosen=$1 left_out=$2
  local install_dir="C:\\users\\$user\\AppData\\Roaming\\Kivelo"
  reg_read 'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' uninstall
  expect_value uninstall DisplayName "奇乐奇乐"
  expect_value uninstall Publisher "奇乐奇乐团队"
  expect_value uninstall InstallLocation "$install_dir"
  expect_value uninstall DisplayIcon "$install_dir\\Starter.exe"
  expect_value uninstall UninstallString "\"$install_dir\\uninstall.exe\""
  # The 32-bit program never writes the 64-bit view.
  if wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kivelo' /reg:64 \
    </dev/null >/dev/null 2>&1; then
    fail "an uninstall entry in the 64-bit view"
  else
    pass "no uninstall entry in the 64-bit view"
  fi
  reg_read 'HKCU\Software\kivelo' app
  expect_value app installDir "$install_dir"
  expect_value app ProductVersion "2.1.0"
  expect_value app KiveloAppData "C:\\users\\$user\\Documents\\Kivelo"
  reg_read 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' run
  expect_value run kivelo "\"$install_dir\\Starter.exe\""
  # Written on Windows 7 to 11: the program is told 6.1 or 6.2 on all of them.
  reg_read 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers' layers
  expect_value layers "$install_dir\\KiveloBrowser\\KiveloBrowser.exe" WIN7RTM
  local dll
  for dll in "${planted_dlls[@]}"; do
    if [ -e "$dir/Downloads/$dll.dll.loaded" ]; then
      fail "the $dll.dll planted beside the program was loaded"
    else
      pass "the planted $dll.dll was not loaded"
    fi
  done

  # Files: the chosen modules and the launcher, and not the ones left out.
  local root=$profile/AppData/Roaming/Kivelo module
  for file in Starter.exe Main/KIVELO.exe; do
    if [ -f "$root/$file" ]; then pass "file $file"; else fail "no file $file in $root"; fi
  done
  for module in $chosen; do
    if [ -f "$root/$module/$module.exe" ]; then pass "module $module"; else fail "no module $module in $root"; fi
  done
  for module in $left_out; do
    if [ -e "$root/$module" ]; then fail "$module installed though not chosen"; else pass "no $module"; fi
  done

  # The desktop shortcut: a shell link to the launcher, started in the product's folder.
  local link=$profile/Desktop/kivelo.lnk
  if lnkinfo "$link" >"$dir/lnkinfo.txt" 2>&1; then
    expect "shortcut target $install_dir\\Starter.exe" \
      grep -Fq "$install_dir\\Starter.exe" "$dir/lnkinfo.txt"
    expect "shortcut working directory $install_dir" \
      grep -Fxq "	Working directory		: $install_dir" "$dir/lnkinfo.txt"
  else
    fail "no readable shortcut $link: $(cat "$dir/lnkinfo.txt")"
  fi

  # The reports reached the server: one per chosen module, the upgrade marker and the channel.
  local -a modules=($chosen)
  local expected=$((${#modules[@]} + 2))
  if [ "$(grep -c . "$dir/reports.jsonl" 2>/dev/null || true)" = "$expected" ] &&
    grep -q '/channel/save' "$dir/reports.jsonl"; then
    pass "$expected reports, the channel report among them"
  else
    fail "reports (wanted $expected): $(cat "$dir/reports.jsonl" 2>/dev/null || echo none)"
  fi
}

fresh_machine unattended
if ! wine64 reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f </dev/null >/dev/null 2>&1; then
  fail "Wine could not be set to Windows 10"
fi
echo "== unattended installation under Wine set to Windows 10 (prefix $WINEPREFIX)"
status=0
(cd "$dir" && timeout 900 "${run_installer[@]}" "$exe" --silent --components=GameCenter,Rainmeter \
  --log="C:\\users\\$user\\install.log" </dev/null >"$dir/installer.out" 2>&1) || status=$?
cat "$dir/installer.out"
if [ "$status" -eq 0 ]; then pass "exit code 0"; else fail "exit code $status (log: $profile/install.log)"; fi
expect "a finished line in the output" grep -q '\[100%\] finished' "$dir/installer.out"
check_installation "GameCenter Rainmeter" "Companion"
# The manifest was signed: its signing time is now the newest this machine accepts. A manifest
# changed by one byte is then refused (exit 13) before anything else is fetched.
reg_read 'HKLM\Software\WOW6432Node\kivelo' trust
expect "the signed manifest's time is kept" grep -Eq '^    NewestManifestTime    REG_SZ    [0-9]+$' \
  "$dir/trust.txt"
sed -i 's/GameCenter/Gamecenter/' "$dir/repo/install/widgets_config.kive"
status=0
(cd "$dir" && timeout 300 wine64 "$exe" --silent </dev/null >"$dir/tampered.out" 2>&1) || status=$?
if [ "$status" -eq 13 ]; then pass "a changed manifest: exit code 13"; else fail "a changed manifest: exit code $status: $(cat "$dir/tampered.out")"; fi
WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true

# set_dpi N: the prefix's screen at N DPI (HKCU\Control Panel\Desktop LogPixels), which the
# desktop reads when the prefix's server starts again.
set_dpi() {
  wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null \
    >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wine_prefix_start
}

# The caption's right at (X, Y) of the picture, on the background's violet: no black there (a
# drawing left at 340x420 in a larger window leaves the rest black).
drawn_at() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -1 | grep -Evq '#000000'
}

# install_through_window WHAT SCALE SIZE: starts the installer of the machine made by
# fresh_machine, expects its window of SIZE, clicks a whole installation through it at SCALE
# (screenshots in $dir/screens) and checks what the installation left. False when the window
# was not clicked through.
install_through_window() {
  local what=$1 scale=$2 size=$3 window
  mkdir -p "$dir/screens"
  (
    code=0
    cd "$dir" && timeout 900 "${run_installer[@]}" "$exe" </dev/null >"$dir/installer.out" 2>&1 || code=$?
    echo "$code" >"$dir/status"
  ) &
  if ! window=$(installer_window); then
    fail "$what: the window did not appear: $(tail -c 2000 "$dir/installer.out")"
    return 1
  fi
  expect "$what: the window is $size" \
    bash -c "xdotool getwindowgeometry '$window' | grep -q 'Geometry: $size'"
  if ! drive_installation "$window" "$dir/screens" "$port" "$dir/repo" "$dir/reports.jsonl" 4 "$scale"; then
    fail "$what: the installation through the window stopped: $(tail -c 2000 "$dir/installer.out")"
    return 1
  fi
  pass "$what: every page of the window, clicked through (screenshots in $dir/screens)"
  for _ in $(seq 600); do [ -s "$dir/status" ] && break; sleep 0.2; done
  # The finish button starts the product and ends the installer with code 1, as on Linux.
  expect "$what: the finish button ends the installer with code 1" grep -qx 1 "$dir/status"
  check_installation "WallPaper" "GameCenter Rainmeter Companion"
}

# A display of its own, with a compositor for the translucent window, there before the prefix's
# first program: Wine's desktop stays on whatever display that program found.
start_private_display 800x600 compositor
fresh_machine window
echo "== installation through the window under Wine (prefix $WINEPREFIX)"
install_through_window "at 96 DPI" 1 340x420 || true

# A screen at 200 % (LogPixels 192): the program is DPI aware, so Windows does not enlarge it;
# it makes its window 680x840, draws all of it and takes clicks at twice the places. A whole
# installation is clicked through, and the component page's texts and edges must be sharper
# than the 96-DPI window's page stretched to twice its size, as Windows would show a DPI-unaware
# program (a smeared edge has less gradient energy). About 40 s.
WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
start_private_display 1600x1200 compositor
fresh_machine dpi192
echo "== installation through the window at 192 DPI under Wine (prefix $WINEPREFIX)"
set_dpi 192
if install_through_window "at 192 DPI" 2 680x840; then
  expect "at 192 DPI the whole window is drawn" drawn_at "$dir/screens/2-components.png" 600 100
  edge_energy() {
    convert "$1" -background black -alpha remove -alpha off "${@:2}" -colorspace Gray \
      -morphology Convolve Sobel -evaluate abs 0 -evaluate pow 2 -format '%[fx:mean]' info:
  }
  sharp=$(edge_energy "$dir/screens/2-components.png")
  stretched=$(edge_energy "$out/window/screens/2-components.png" -filter Triangle -resize 200%)
  expect "at 192 DPI the component page is sharp (edge energy $sharp, the 96-DPI page stretched: $stretched)" \
    awk "BEGIN { exit !($sharp > 1.2 * $stretched) }"
fi
WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true

# A screen at 150 % (LogPixels 144), in the same prefix: the window is 510x630 and drawn all
# over, from the 1.5x copies of the images (no installation; a few seconds).
echo "== the window at 144 DPI under Wine (prefix $WINEPREFIX)"
set_dpi 144
(cd "$dir" && timeout 120 wine64 "$exe" </dev/null >"$dir/installer-144.out" 2>&1 || true) \
  2>/dev/null &
if ! window=$(installer_window); then
  fail "at 144 DPI the window did not appear: $(tail -c 2000 "$dir/installer-144.out")"
else
  sleep 2
  import -window "$window" "$dir/waiting-144.png"
  expect "at 144 DPI the window is 510x630" \
    bash -c "xdotool getwindowgeometry '$window' | grep -q 'Geometry: 510x630'"
  expect "at 144 DPI the whole window is drawn" drawn_at "$dir/waiting-144.png" 450 75
fi
WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true

if [ "$failures" -ne 0 ]; then
  echo "== $failures check(s) failed (files in $out)"
  exit 1
fi
echo "== the installations, unattended, through the window and at 192 DPI, and the window at 144 DPI under Wine: every check passed"
