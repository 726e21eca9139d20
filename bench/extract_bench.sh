#!/usr/bin/env bash
# Extraction benchmark: the same ~300 MB archives (LZMA2, BCJ2, Deflate, Copy) extracted by
# ExtractPackage (kivelo-extract-bench), by bsdtar (the same libarchive decoder) and by 7zz,
# each timed with GNU time in this one run. Prints the time ratios against bsdtar and 7zz and
# the peak memory. Goals: within 1.1x of bsdtar's time, peak memory within 16 MiB of bsdtar's.
#
#   bash bench/extract_bench.sh [BUILD_DIR]     (default: build)
#
# Scratch data lives in a temporary directory ($KIVELO_BENCH_TMP or /tmp) and is deleted at
# the end. Each extraction runs three times (KIVELO_BENCH_RUNS), the fastest run counts.
# KIVELO_BENCH_BIN_MB (150) and KIVELO_BENCH_TEXT_FILES (30, about 4.5 MB each) shrink the input
# for a quick trial.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench_bin=$build/bench/kivelo-extract-bench
[[ -x $bench_bin ]] || { echo "extract_bench: build $bench_bin first" >&2; exit 1; }
for tool in bsdtar 7zz /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "extract_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d "${KIVELO_BENCH_TMP:-/tmp}/kivelo-extract-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export KIVELO_PREFIX=$scratch/prefix
runs=${KIVELO_BENCH_RUNS:-3}

# --- input: ~150 MB of machine code and shared libraries, ~150 MB of generated text ---------
echo "extract_bench: making the input in $scratch"
mkdir -p "$scratch/input/bin" "$scratch/input/text"
budget=$((${KIVELO_BENCH_BIN_MB:-150} * 1024 * 1024))
n=0
while IFS= read -r -d '' f; do
  size=$(stat -c %s "$f")
  ((size > 0 && size < 32 * 1024 * 1024)) || continue
  ((budget -= size)) || true
  cp "$f" "$scratch/input/bin/$((n++))-$(basename "$f")"
  ((budget > 0)) || break
done < <(find /usr/lib/x86_64-linux-gnu /usr/bin /usr/libexec -maxdepth 2 -type f -print0 2>/dev/null | sort -z)
for i in $(seq 1 "${KIVELO_BENCH_TEXT_FILES:-30}"); do
  awk -v seed="$i" 'BEGIN { srand(seed);
    n = split("wallpaper live desktop theme skin frame layer pixel render shader scene video " \
              "install module package manifest resource folder version launcher widget", w, " ");
    for (l = 0; l < 55000; l++) { line = sprintf("%07d", l);
      for (j = 0; j < 8; j++) line = line " " w[int(rand() * n) + 1] int(rand() * 100);
      print line } }' > "$scratch/input/text/part-$i.txt"
done
input_mb=$(du -sm "$scratch/input" | cut -f1)
echo "extract_bench: input ${input_mb} MB in $(find "$scratch/input" -type f | wc -l) files"

# --- archives --------------------------------------------------------------------------------
declare -A switches=(
  [lzma2]="-m0=LZMA2 -mx=5"
  [bcj2]="-m0=BCJ2 -m1=LZMA2 -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3 -mx=5"
  [deflate]="-m0=Deflate -mx=5"
  [copy]="-m0=Copy"
)
methods=(lzma2 bcj2 deflate copy)
for m in "${methods[@]}"; do
  # shellcheck disable=SC2086
  (cd "$scratch/input" && 7zz a -bd -bso0 -bsp0 ${switches[$m]} "$scratch/$m.7z" . >/dev/null)
  echo "extract_bench: $m.7z $(($(stat -c %s "$scratch/$m.7z") / 1024 / 1024)) MB"
done

# --- timing ----------------------------------------------------------------------------------
# The machine may be shared: the tools take turns within each round, so they see the same load,
# and each keeps its fastest wall time. CPU time (user + system) is printed beside it as the
# figure that load disturbs least.
# once NAME ARCHIVE -> appends "wall cpu peak_kb" to $scratch/NAME.times
once() {
  local name=$1 archive=$2 out=$scratch/out
  rm -rf "$out" && mkdir -p "$out" && sync
  local cmd
  case $name in
    kivelo) cmd=("$bench_bin" "$archive" "$out") ;;
    bsdtar) cmd=(bsdtar -xf "$archive" -C "$out") ;;
    7zz) cmd=(7zz x -y -bso0 -bsp0 "-o$out" "$archive") ;;
  esac
  /usr/bin/time -v -o "$scratch/time.txt" "${cmd[@]}" >/dev/null 2>"$scratch/err.txt" || {
    echo "extract_bench: $name failed on $archive:" >&2
    cat "$scratch/err.txt" >&2
    exit 1
  }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); t = 0;
                for (i = 1; i <= n; i++) t = t * 60 + p[i]; wall = t }
              /User time/ { cpu += $2 } /System time/ { cpu += $2 }
              /Maximum resident set size/ { kb = $2 }
              END { print wall, cpu, kb }' "$scratch/time.txt" >>"$scratch/$name.times"
  if [[ $name == kivelo ]] && ! diff -r "$scratch/input" "$out" >/dev/null; then
    echo "extract_bench: ExtractPackage's output differs from the input" >&2
    exit 1
  fi
}

# best NAME -> "min_wall min_cpu max_peak_kb"
best() {
  awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 } $3 > k { k = $3 }
       END { print w, c, k }' "$scratch/$1.times"
}

printf '\n%-8s %8s %8s %8s %7s %7s %7s %8s %8s %8s %s\n' method kivelo_s bsdtar_s 7zz_s \
  vs_bsd cpu_bsd vs_7zz kiv_MiB bsd_MiB 7zz_MiB goals
all_met=1
for m in "${methods[@]}"; do
  rm -f "$scratch"/*.times
  for ((r = 0; r < runs; r++)); do
    for name in kivelo bsdtar 7zz; do once "$name" "$scratch/$m.7z"; done
  done
  read -r kw kc kk < <(best kivelo)
  read -r bw bc bk < <(best bsdtar)
  read -r zw zc zk < <(best 7zz)
  line=$(awk -v m="$m" -v kw="$kw" -v kc="$kc" -v kk="$kk" -v bw="$bw" -v bc="$bc" -v bk="$bk" \
    -v zw="$zw" -v zk="$zk" 'BEGIN {
      met = (kw / bw <= 1.10 && (kk - bk) / 1024 <= 16) ? "met" : "MISSED";
      printf "%-8s %8.2f %8.2f %8.2f %7.2f %7.2f %7.2f %8.1f %8.1f %8.1f %s\n", m, kw, bw, zw,
        kw / bw, (bc > 0 ? kc / bc : 0), kw / zw, kk / 1024, bk / 1024, zk / 1024, met }')
  echo "$line"
  [[ $line == *" met" ]] || all_met=0
done
echo
echo "Times are the fastest of $runs runs in seconds; vs_bsd and vs_7zz are ExtractPackage's wall"
echo "time over the other tool's (goal: vs_bsd <= 1.10), cpu_bsd the same for user + system CPU"
echo "time; memory is peak RSS (goal: ExtractPackage <= bsdtar + 16 MiB)."
if ((all_met)); then echo "extract_bench: all goals met"; else echo "extract_bench: a goal was missed"; fi
