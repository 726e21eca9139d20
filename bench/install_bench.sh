#!/usr/bin/env bash
# Install benchmark: the demo repository scaled to about 300 MB, served on loopback by the dev
# server, installed by the unattended installer (downloads overlap extractions) and, in the same
# run:
#   - a shell baseline that fetches each package with curl and extracts it with bsdtar, one
#     after the other (goal: the installer at most 0.8 of it);
#   - the physical limit: the larger of fetching every package with one curl to /dev/null and
#     extracting every package, already on disk, with bsdtar two at a time (the machine's
#     cores). No installation can beat both; the goal is the installer within 1.25 of it.
# Prints both ratios and the installer's peak memory.
#
#   bash bench/install_bench.sh [BUILD_DIR]     (default: build)
#
# KIVELO_BENCH_PAYLOAD_MB (300) sizes the repository; KIVELO_BENCH_RUNS (3) runs of each, the
# fastest counts. Scratch data goes to a temporary directory that is deleted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for bin in app/kivelo-installer tools/dev_server/kivelo-dev-server tools/repo_builder/kivelo-repo-builder; do
  [[ -x $build/$bin ]] || { echo "install_bench: build $build/$bin first" >&2; exit 1; }
done
for tool in curl bsdtar /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "install_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d "${KIVELO_BENCH_TMP:-/tmp}/kivelo-install-bench.XXXXXX")
coproc SERVER { exec "$build/tools/dev_server/kivelo-dev-server" "$scratch/repo" 0 "$scratch/reports.jsonl"; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; rm -rf "$scratch"' EXIT
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port/install/"
payload=$((${KIVELO_BENCH_PAYLOAD_MB:-300} * 1000 * 1000))
"$build/tools/repo_builder/kivelo-repo-builder" --out "$scratch/repo" --base-url "$base" \
  --payload "$payload" >/dev/null
repo_mb=$(du -sm "$scratch/repo" | cut -f1)
echo "install_bench: repository ${repo_mb} MB at $base"
runs=${KIVELO_BENCH_RUNS:-3}

# The installer: every module, into a fresh prefix each time.
install_once() {
  local prefix=$scratch/prefix
  rm -rf "$prefix"
  local data="$prefix/drive_c/users/$(id -un)/Documents/Kivelo"
  mkdir -p "$data"
  printf '[install]\r\nurlrequest=%s\r\n[report]\r\nurlreport=http://127.0.0.1:%s\r\n' "$base" "$port" >"$data/devconfig.ini"
  KIVELO_PREFIX=$prefix /usr/bin/time -f "%e %M" -o "$scratch/time" \
    "$build/app/kivelo-installer" --silent --components=GameCenter,Rainmeter,AndroidSimulator,Companion \
    --install-dir='C:\Kivelo' --log="$scratch/installer.log" >/dev/null
}

# The baseline: the same packages and resource archives, fetched and extracted one by one.
baseline_once() {
  rm -rf "$scratch/baseline"
  mkdir -p "$scratch/baseline/dest"
  /usr/bin/time -f "%e %M" -o "$scratch/time" bash -c '
    set -e
    cd "$1/repo/install"
    for f in packages/*.7z resources/*.7z; do
      curl -sf -o "$1/baseline/pkg" "$2$f"
      bsdtar -xf "$1/baseline/pkg" -C "$1/baseline/dest"
    done
    for f in packages/*.setup; do curl -sf -o "$1/baseline/setup" "$2$f"; done' _ "$scratch" "$base"
}

# The limit's two halves. Fetching: every file the installer downloads, over one connection.
fetch_once() {
  /usr/bin/time -f "%e %M" -o "$scratch/time" bash -c '
    set -e
    cd "$1/repo/install"
    urls=()
    for f in packages/*.7z packages/*.setup resources/*.7z; do urls+=("$2$f"); done
    curl -sf "${urls[@]}" >/dev/null' _ "$scratch" "$base"
}

# Extracting: every archive, read from the repository, two bsdtar at a time, each into a
# folder of its own on the same file system as the installation.
extract_once() {
  rm -rf "$scratch/limit"
  mkdir -p "$scratch/limit"
  /usr/bin/time -f "%e %M" -o "$scratch/time" bash -c '
    cd "$1/repo/install"
    printf "%s\0" packages/*.7z resources/*.7z |
      xargs -0 -P 2 -n 1 sh -c '\''d="$0/$(echo "$1" | tr / _)"; mkdir "$d" && exec bsdtar -xf "$1" -C "$d"'\'' "$1/limit"
  ' _ "$scratch"
}

best() {  # runs a step $runs times, prints "seconds peak_kib" of the fastest
  local fastest="" mem=""
  for _ in $(seq 1 "$runs"); do
    "$1"
    read -r secs kib <"$scratch/time"
    if [[ -z $fastest ]] || awk -v a="$secs" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
      fastest=$secs mem=$kib
    fi
  done
  echo "$fastest $mem"
}

read -r base_s base_kib < <(best baseline_once)
read -r fetch_s _ < <(best fetch_once)
read -r extract_s _ < <(best extract_once)
read -r inst_s inst_kib < <(best install_once)
grep -q . "$scratch/prefix/drive_c/Kivelo/Starter.exe" 2>/dev/null || { echo "install_bench: the installation failed (see the log)" >&2; exit 1; }
echo "baseline (curl then bsdtar, per package): ${base_s} s, peak $((base_kib / 1024)) MiB"
echo "installer (unattended):                   ${inst_s} s, peak $((inst_kib / 1024)) MiB"
echo "limit: fetch (one curl, every package) ${fetch_s} s, extract (bsdtar, two at a time) ${extract_s} s"
awk -v a="$inst_s" -v b="$base_s" 'BEGIN { printf "ratio installer/baseline: %.2f (goal: at most 0.80)\n", a / b }'
awk -v a="$inst_s" -v f="$fetch_s" -v e="$extract_s" \
  'BEGIN { l = f > e ? f : e; printf "ratio installer/limit:    %.2f (goal: at most 1.25)\n", a / l }'
