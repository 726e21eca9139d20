#!/usr/bin/env bash
# Window benchmark: the installer's window on a private virtual display (with a compositor, as
# the translucent window expects), installing from the dev server's demo repository as a user
# clicks it, against a reference run in the same script: a plain GTK window showing one
# 340x420 PNG (bench/paint_reference.c). Prints
#   - time from start to the first painted frame (both programs print a time stamp after their
#     first draw when KIVELO_REPORT_FIRST_DRAW is set), ratio and goal (at most 1.5x);
#   - peak RSS over a whole installation, with every module, with the default selection, and
#     over an upgrade that moves 3000 themes to a new wallpaper folder (goal: under 100 MiB;
#     under 128 MiB on a scaled screen, whose images have four times the pixels),
#     from a repository packed by 7-Zip as publishers pack it;
#   - CPU (utime+stime of the process) over 5 s on the waiting page, the progress page (held by
#     a dev server stall on the packages) and the completion page (goals 3 %, 2 %, 3 %).
#
#   bash bench/window_bench.sh [BUILD_DIR]     (default: build)
#
# KIVELO_BENCH_SCALE (1): the screen's scale (GDK_SCALE); at 2 the virtual screen is twice as
# large and the installer's window 680x840 (the coordinates below stay layout pixels).
# KIVELO_BENCH_RUNS (5): start-up runs of each program, taken in turns; the fastest of each
# counts (the machine's other load only ever slows a run down). The other figures come from one
# installation per selection. The waiting page is measured from 2.5 s after the first draw: its
# animation's first loop (115 frames, 2.3 s) decodes the frames, the following ones reuse them. CPU figures are noisy on a busy machine: they count
# the process's own CPU time, not wall time, but a loaded X server slows everyone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for bin in app/kivelo-installer tools/dev_server/kivelo-dev-server \
  tools/repo_builder/kivelo-repo-builder bench/kivelo-paint-reference; do
  [[ -x $build/$bin ]] || { echo "window_bench: build $build/$bin first" >&2; exit 1; }
done
for tool in Xvfb xcompmgr xdotool import convert curl /usr/bin/time 7zz; do
  command -v "$tool" >/dev/null || { echo "window_bench: $tool is missing" >&2; exit 1; }
done
build=$(cd "$build" && pwd)

scratch=$(mktemp -d "${KIVELO_BENCH_TMP:-/tmp}/kivelo-window-bench.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

coproc SERVER { exec "$build/tools/dev_server/kivelo-dev-server" "$scratch/repo" 0 "$scratch/reports.jsonl"; }
pids+=("$SERVER_PID")
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port/install/"
control="http://127.0.0.1:$port/_control"
# Packed as publishers pack: by 7-Zip with its own settings (BCJ2 with a 32 MiB dictionary,
# LZMA2 and PPMd at -mx=9, Deflate), packages of a few hundred KB. KIVELO_BENCH_PACKER=libarchive
# packs them as the demo does (LZMA2 with libarchive's defaults), for comparison.
packer=(--7zip)
[[ ${KIVELO_BENCH_PACKER:-7zip} == libarchive ]] && packer=()
"$build/tools/repo_builder/kivelo-repo-builder" --out "$scratch/repo" --base-url "$base" \
  --payload 2400000 "${packer[@]}" >/dev/null

scale=${KIVELO_BENCH_SCALE:-1}
[[ $scale =~ ^[1-4]$ ]] || { echo "window_bench: KIVELO_BENCH_SCALE must be 1 to 4" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 $((800 * scale))x$((600 * scale))x24 -nolisten tcp \
  3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_SCALE=$scale
xcompmgr 2>/dev/null &
pids+=($!)
sleep 0.5

now_ns() { date +%s%N; }
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Percent of one core the process spent over 5 s.
cpu_5s() {
  local a b
  a=$(cpu_ticks "$1")
  sleep 5
  b=$(cpu_ticks "$1")
  awk -v d=$((b - a)) -v hz="$hz" 'BEGIN { printf "%.1f", d * 100 / hz / 5 }'
}
# Waits (up to 30 s: a loaded machine can hold a start that long) until stderr log $1 has the
# first-draw line; prints its time stamp.
first_draw() {
  for _ in $(seq 3000); do
    if grep -q '^first-draw ' "$1" 2>/dev/null; then
      grep -m1 '^first-draw ' "$1" | cut -d' ' -f2
      return 0
    fi
    sleep 0.01
  done
  return 1
}
find_window() {  # $1: exact title
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n $w ]] && break
    sleep 0.1
  done
  echo "$w"
}
pixel() {
  import -window "$1" -crop "1x1+$(($2 * scale))+$(($3 * scale))" -depth 8 txt:- 2>/dev/null |
    tail -1 | grep -o '#[0-9A-F]\{6\}'
}
# The component page's install button: a bright blue face where the waiting page is dark.
wait_button() {  # $1: window, $2: pid
  for _ in $(seq 300); do
    local p
    p=$(pixel "$1" 170 350 || true)
    if [[ -n $p ]] && ((16#${p:5:2} > 200 && 16#${p:1:2} < 180 && 16#${p:3:2} < 180)); then return 0; fi
    answer_boxes "$2" "$1"
    sleep 0.2
  done
  return 1
}
click() { xdotool mousemove --window "$1" $(($2 * scale)) $(($3 * scale)) sleep 0.2 click 1; }
# The question boxes a held request ends in ("cannot connect", "download failed, retry?"): their
# right-hand button goes on. $1: the installer's pid, $2: its main window.
answer_boxes() {
  local box
  for box in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [[ $box == "$2" ]] && continue
    [[ $(xdotool getwindowgeometry "$box" 2>/dev/null) == *"Geometry: $((320 * scale))x$((150 * scale))"* ]] ||
      continue
    click "$box" 235 107
    sleep 0.5
  done
}
fastest() { sort -n | head -1; }
# The end of an installation (its last report), answering the boxes on the way; fails the bench
# after $3 tries. $1: window, $2: pid, $4: what, for the message.
wait_finished() {
  for _ in $(seq "$3"); do
    grep -q '/channel/save' "$scratch/reports.jsonl" 2>/dev/null && return 0
    answer_boxes "$2" "$1"
    sleep 0.2
  done
  grep -q '/channel/save' "$scratch/reports.jsonl" || { echo "window_bench: the $4 did not finish" >&2; exit 1; }
}

# Reference: start to first draw of a plain window with one 340x420 PNG.
convert "$build/ui/artwork/image/png_main_bk_png.png" -resize 340x420\! "$scratch/reference.png"
runs=${KIVELO_BENCH_RUNS:-5}
ref_ms=()
start_ms=()
# Starts a program ($1: log, then the command), waits for its first draw, ends it; prints ms.
time_first_draw() {
  local log=$1 start drawn pid
  shift
  start=$(now_ns)
  KIVELO_REPORT_FIRST_DRAW=1 "$@" 2>"$log" &
  pid=$!
  drawn=$(first_draw "$log") || { echo "window_bench: $1 did not draw" >&2; exit 1; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((drawn - start) / 1000000))
}
mkdir -p "$scratch/prefix-start"
for _ in $(seq "$runs"); do
  ref_ms+=("$(time_first_draw "$scratch/ref.log" "$build/bench/kivelo-paint-reference" "$scratch/reference.png")")
  start_ms+=("$(KIVELO_PREFIX=$scratch/prefix-start time_first_draw "$scratch/start.log" "$build/app/kivelo-installer")")
done
/usr/bin/time -f "%M" -o "$scratch/ref.time" "$build/bench/kivelo-paint-reference" "$scratch/reference.png" &
reftime=$!
sleep 1
[[ -n $(find_window kivelo-paint-reference) ]] || { echo "window_bench: no reference window" >&2; exit 1; }
kill "$(pgrep -P "$reftime")"
wait "$reftime" || true
ref_kib=$(tail -1 "$scratch/ref.time")

# One installation through the window. $1: "all" (every module checked) or "default".
# Sets: cpu_wait, cpu_progress, cpu_done, inst_kib.
install_once() {
  local mode=$1 prefix=$scratch/prefix-$1
  rm -rf "$prefix"
  local data="$prefix/drive_c/users/$(id -un)/Documents/Kivelo"
  mkdir -p "$data"
  printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' "$base" "$port" >"$data/devconfig.ini"
  curl -sf -d '' "$control/reset" >/dev/null
  : >"$scratch/reports.jsonl"
  # The manifest is held (then dropped, and fetched again when the box asks): the waiting page
  # stays while its CPU is measured.
  curl -sf -d '' "$control/fault?path=/install/widgets_config.kive&stall=0&stall_ms=10000&times=1" >/dev/null
  KIVELO_PREFIX=$prefix KIVELO_REPORT_FIRST_DRAW=1 /usr/bin/time -f "%M" -o "$scratch/inst.time" \
    "$build/app/kivelo-installer" 2>"$scratch/inst-$mode.log" &
  local timer=$! pid=""
  for _ in $(seq 100); do pid=$(pgrep -P "$timer" || true); [[ -n $pid ]] && break; sleep 0.05; done
  first_draw "$scratch/inst-$mode.log" >/dev/null || { echo "window_bench: the installer did not draw" >&2; exit 1; }
  local w
  w=$(find_window '奇乐奇乐安装')
  [[ -n $w ]] || { echo "window_bench: no installer window" >&2; exit 1; }
  sleep 2.5
  cpu_wait=$(cpu_5s "$pid")
  wait_button "$w" "$pid" || { echo "window_bench: the component page did not come" >&2; exit 1; }
  sleep 1
  if [[ $mode == all ]]; then
    # Rows of 70 px from y 78 to 319, check boxes at x 37; unticked ones are dark. The first
    # three rows, then (scrolled to the end) the last three.
    local y p
    for y in 113 183 253 scroll 144 214 284; do
      if [[ $y == scroll ]]; then
        xdotool mousemove --window "$w" $((170 * scale)) $((200 * scale)) click 5 click 5 click 5 click 5 click 5 click 5
        sleep 0.5
        continue
      fi
      p=$(pixel "$w" 37 "$y")
      ((16#${p:5:2} > 150)) || click "$w" 37 "$y"
      sleep 0.3
    done
  fi
  # KIVELO_BENCH_SHOTS=DIR keeps the selection to look at.
  [[ -z ${KIVELO_BENCH_SHOTS:-} ]] || import -window "$w" "$KIVELO_BENCH_SHOTS/selected-$mode.png"
  click "$w" 170 350  # install
  sleep 1.5
  # Every package answers late: the progress page stays while its CPU is measured.
  local pkg
  for pkg in $(cd "$scratch/repo/install" && ls packages/* resources/*); do
    curl -sf -d '' "$control/fault?path=/install/$pkg&stall=0&stall_ms=8000&times=1" >/dev/null
  done
  click "$w" 170 349  # next
  sleep 2
  cpu_progress=$(cpu_5s "$pid")
  # Every stalled package fails one run and its retry meets the next stall: about 8 s a package.
  wait_finished "$w" "$pid" 1200 installation
  sleep 1.5
  cpu_done=$(cpu_5s "$pid")
  click "$w" 170 349  # finish
  wait "$timer" || true
  inst_kib=$(tail -1 "$scratch/inst.time")
}

# An upgrade through the window that moves the user's themes: an earlier installation
# (unattended, its wallpapers in C:\OldThemes) whose folder then holds KIVELO_BENCH_THEMES
# (3000) themes; in the window the wallpaper folder is browsed to C:\ (the folder picker's
# start, which the installer makes C:\KiveloResource), so the installation moves every theme
# there. Sets upgrade_kib.
upgrade_once() {
  local prefix=$scratch/prefix-upgrade themes=${KIVELO_BENCH_THEMES:-3000}
  rm -rf "$prefix"
  local data="$prefix/drive_c/users/$(id -un)/Documents/Kivelo"
  mkdir -p "$data"
  printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' "$base" "$port" >"$data/devconfig.ini"
  curl -sf -d '' "$control/reset" >/dev/null
  KIVELO_PREFIX=$prefix "$build/app/kivelo-installer" --silent --components=WallPaper \
    '--resource-dir=C:\OldThemes' >"$scratch/earlier.log" 2>&1 ||
    { echo "window_bench: the earlier installation failed" >&2; cat "$scratch/earlier.log" >&2; exit 1; }
  local old=$prefix/drive_c/OldThemes i dirs=()
  for ((i = 0; i < themes; ++i)); do dirs+=("$old/Theme$i"); done
  mkdir "${dirs[@]}"
  for ((i = 0; i < themes; ++i)); do printf 'theme %d' "$i" >"$old/Theme$i/theme.kive"; done
  : >"$scratch/reports.jsonl"
  KIVELO_PREFIX=$prefix /usr/bin/time -f "%M" -o "$scratch/upgrade.time" \
    "$build/app/kivelo-installer" 2>"$scratch/upgrade.log" &
  local timer=$! pid=""
  for _ in $(seq 100); do pid=$(pgrep -P "$timer" || true); [[ -n $pid ]] && break; sleep 0.05; done
  local w
  w=$(find_window '奇乐奇乐安装')
  [[ -n $w ]] || { echo "window_bench: no installer window (upgrade)" >&2; exit 1; }
  wait_button "$w" "$pid" || { echo "window_bench: the component page did not come (upgrade)" >&2; exit 1; }
  sleep 1
  click "$w" 170 350  # upgrade
  sleep 1.5
  click "$w" 285 142  # the wallpaper folder's browse button
  local picker
  picker=$(find_window '浏览文件夹')
  [[ -n $picker ]] || { echo "window_bench: no folder picker" >&2; exit 1; }
  # The picker is larger than the virtual screen: made to fit, then its accept button.
  xdotool windowsize "$picker" $((700 * scale)) $((500 * scale)) windowmove "$picker" 0 0
  sleep 1
  click "$picker" 651 476
  sleep 1.5
  click "$w" 170 349  # next
  wait_finished "$w" "$pid" 600 upgrade
  local moved
  moved=$(find "$prefix/drive_c/KiveloResource" -name theme.kive -path '*/Theme*' | wc -l)
  ((moved == themes)) || { echo "window_bench: the upgrade moved $moved of $themes themes" >&2; exit 1; }
  sleep 1.5
  click "$w" 170 349  # finish
  wait "$timer" || true
  upgrade_kib=$(tail -1 "$scratch/upgrade.time")
}

install_once all
all_kib=$inst_kib
cpu_wait_all=$cpu_wait cpu_progress_all=$cpu_progress cpu_done_all=$cpu_done
install_once default
default_kib=$inst_kib
upgrade_once

[[ ${#ref_ms[@]} == "$runs" && ${#start_ms[@]} == "$runs" ]] || { echo "window_bench: a start-up run failed" >&2; exit 1; }
ref_best=$(printf '%s\n' "${ref_ms[@]}" | fastest)
inst_best=$(printf '%s\n' "${start_ms[@]}" | fastest)
echo "first paint (fastest): reference ${ref_best} ms (runs: ${ref_ms[*]}), installer ${inst_best} ms (runs: ${start_ms[*]})"
awk -v a="$inst_best" -v b="$ref_best" 'BEGIN { printf "  ratio installer/reference: %.2f (goal: at most 1.50)\n", a / b }'
rss_goal=100
((scale == 1)) || rss_goal=128
echo "peak RSS: reference $((ref_kib / 1024)) MiB; installer, every module $((all_kib / 1024)) MiB, default selection $((default_kib / 1024)) MiB, upgrade moving ${KIVELO_BENCH_THEMES:-3000} themes $((upgrade_kib / 1024)) MiB (goal: under $rss_goal MiB)"
awk -v a="$all_kib" -v b="$default_kib" -v u="$upgrade_kib" -v r="$ref_kib" \
  'BEGIN { printf "  ratio installer/reference: %.2f (every module), %.2f (default), %.2f (upgrade)\n", a / r, b / r, u / r }'
echo "CPU over 5 s, % of one core (every module run / default run):"
echo "  waiting page:    ${cpu_wait_all} / ${cpu_wait} (goal: at most 3)"
echo "  progress page:   ${cpu_progress_all} / ${cpu_progress} (goal: at most 2)"
echo "  completion page: ${cpu_done_all} / ${cpu_done} (goal: at most 3)"
