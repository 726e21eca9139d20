#!/usr/bin/env bash
# Download benchmark: fetches a 1 GiB file from a loopback server with HttpDownloadToFile
# (kivelo-download-bench), with `curl -o FILE` and with `curl -o /dev/null` (what the server and
# the loopback can deliver at all), and prints the throughput ratios and peak memory.
# Goals: at least 1.5 times the throughput of `curl -o FILE`, at least 0.8 of
# `curl -o /dev/null`, peak memory under 64 MiB.
#
#   bash bench/download_bench.sh [BUILD_DIR] [ROUNDS] [dev|nginx]
#
# Defaults: build, 2 rounds (the best counts), the dev server; nginx serves with sendfile.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-2}
server=${3:-dev}
bench_program=$build/bench/kivelo-download-bench
server_program=$build/tools/dev_server/kivelo-dev-server
for program in "$bench_program" "$server_program"; do
  [[ -x $program ]] || { echo "download_bench: build $program first" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "download_bench: curl is missing" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "download_bench: /usr/bin/time is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kivelo-download-bench-XXXXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export KIVELO_PREFIX=$work/prefix

mkdir -p "$work/repo"
head -c 1G /dev/urandom >"$work/repo/big.bin"
if [[ $server == nginx ]]; then
  # A port nothing answers on; nginx says so if it is taken after all.
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  mkdir -p "$work/nginx/tmp"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$port; root $work/repo; }
}
CONF
  /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  server_pid=$!
else
  "$server_program" "$work/repo" 0 "$work/reports.log" >"$work/port" &
  server_pid=$!
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
  port=$(head -1 "$work/port")
fi
url=http://127.0.0.1:$port/big.bin
for _ in $(seq 100); do curl -sfI "$url" >/dev/null && break; sleep 0.05; done
cat "$work/repo/big.bin" >/dev/null  # served from the page cache in every run

# calc EXPRESSION: awk arithmetic; comparisons give 1 or 0.
calc() { awk "BEGIN { print ($1) }"; }

out=$work/out.bin
# run NAME COMMAND...: best wall time (s) and its peak RSS (KiB) into best_NAME and rss_NAME.
run() {
  local name=$1
  shift
  local best= best_rss=
  for _ in $(seq "$rounds"); do
    rm -f "$out" "$out.temp"
    sync  # no earlier run's dirty pages are written back during this one
    local start end seconds rss
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/time" "$@" >/dev/null
    end=$(date +%s.%N)
    seconds=$(calc "$end - $start")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    if [[ $name != curl_null ]] && ! cmp -s "$out" "$work/repo/big.bin"; then
      echo "download_bench: $name produced a different file" >&2
      exit 1
    fi
    if [[ -z $best ]] || (($(calc "$seconds < $best"))); then
      best=$seconds
      best_rss=$rss
    fi
  done
  printf -v "best_$name" '%s' "$best"
  printf -v "rss_$name" '%s' "$best_rss"
  rm -f "$out"
}

run curl_null curl -sS -o /dev/null "$url"
run curl_file curl -sS -o "$out" "$url"
run kivelo "$bench_program" "$url" "$out"

mib_per_s() { calc "1024 / $1"; }
printf '%-28s %8s %10s %14s\n' "1 GiB, loopback $server" "seconds" "MiB/s" "peak RSS MiB"
for name in curl_null curl_file kivelo; do
  seconds_var=best_$name rss_var=rss_$name
  label=$name
  [[ $name == curl_null ]] && label="curl -o /dev/null"
  [[ $name == curl_file ]] && label="curl -o FILE"
  [[ $name == kivelo ]] && label="HttpDownloadToFile"
  printf '%-28s %8.3f %10.0f %14.1f\n' "$label" "${!seconds_var}" \
    "$(mib_per_s "${!seconds_var}")" "$(calc "${!rss_var} / 1024")"
done
ratio_file=$(calc "$best_curl_file / $best_kivelo")
ratio_null=$(calc "$best_curl_null / $best_kivelo")
peak_mib=$(calc "$rss_kivelo / 1024")
verdict() { (($(calc "$1"))) && echo met || echo MISSED; }
printf 'throughput vs curl -o FILE:      %.2fx (goal >= 1.5: %s)\n' "$ratio_file" \
  "$(verdict "$ratio_file >= 1.5")"
printf 'throughput vs curl -o /dev/null: %.2fx (goal >= 0.8: %s)\n' "$ratio_null" \
  "$(verdict "$ratio_null >= 0.8")"
printf 'peak memory of HttpDownloadToFile: %.1f MiB (goal < 64: %s)\n' "$peak_mib" \
  "$(verdict "$peak_mib < 64")"
