#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]
#
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer,
# in build-fuzz/), replays the committed regression inputs of fuzz/regressions/, then fuzzes each
# target for SECONDS (default 60), one after another, and prints the executions and coverage of
# each. Fails when any target crashes, leaks, hangs or fails one of its checks.
#
# Outside the tree, under ${XDG_CACHE_HOME:-~/.cache}/kivelo-fuzz: seeds/ (made by
# fuzz/make_corpus.sh when missing; KIVELO_FUZZ_RESEED=1 remakes them), corpus/<target>/ (the
# growing working corpus), artifacts/ (crashing inputs) and logs/<target>.log.
# KIVELO_FUZZ_TARGETS="a b" limits the run to those targets.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build-fuzz
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kivelo-fuzz
read -ra targets <<< "${KIVELO_FUZZ_TARGETS:-manifest reg_hive profile extract host_path response_headers command_line safe_name signature}"

echo "== fuzz: build ($build)"
export CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DKIVELO_FUZZ=ON -DKIVELO_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzzers

if [[ ! -d $cache/seeds || ${KIVELO_FUZZ_RESEED:-0} == 1 ]]; then
  echo "== fuzz: seeds ($cache/seeds)"
  bash fuzz/make_corpus.sh "$cache/seeds"
fi
mkdir -p "$cache/artifacts" "$cache/logs"
# The targets' scratch prefixes are written on every input: keep them in memory when possible.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi

# Memory used is bounded by the RSS limit; a single allocation may be larger: libarchive
# reserves what an archive's header states (a 15 GB buffer it never fills), which is no fault.
# The replay and the fuzzing run share these limits.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=65536)

failed=()
summary=()
for t in "${targets[@]}"; do
  bin=$build/fuzz/${t}_fuzzer
  log=$cache/logs/$t.log
  regressions=$root/fuzz/regressions/$t  # absolute: targets may change directory
  mkdir -p "$cache/corpus/$t"
  # libFuzzer ends without running exit handlers, so the target's throw-away prefix is made
  # in a folder of this target's own and removed here.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/kivelo-fuzz-run-XXXXXX")

  if [[ -d $regressions ]] && [[ -n $(ls -A "$regressions") ]]; then
    echo "== fuzz: $t: replaying $regressions"
    if ! TMPDIR=$scratch "$bin" "${limits[@]}" "$regressions"/* > "$log.replay" 2>&1; then
      echo "fuzz: $t: a regression input fails again:" >&2
      grep -E 'fuzz check failed|ERROR|SUMMARY|Running:' "$log.replay" | tail -20 >&2
      failed+=("$t(regression)")
      rm -rf "$scratch"
      continue
    fi
  fi

  echo "== fuzz: $t: ${seconds}s"
  args=(-max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 -timeout=60
        "${limits[@]}" -artifact_prefix="$cache/artifacts/$t-")
  [[ -f $root/fuzz/dicts/$t.dict ]] && args+=(-dict="$root/fuzz/dicts/$t.dict")
  # New inputs go to the first folder only; the seeds and regressions are read.
  dirs=("$cache/corpus/$t")
  [[ -d $cache/seeds/$t ]] && dirs+=("$cache/seeds/$t")
  [[ -d $regressions ]] && dirs+=("$regressions")
  status=0
  TMPDIR=$scratch "$bin" "${args[@]}" "${dirs[@]}" > "$log" 2>&1 || status=$?
  rm -rf "$scratch"

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$({ grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" || true; } | tail -1)
  line=$(printf '%-18s executions: %-10s %s' "$t" "${execs:-?}" "${cov:-cov: ?}")
  if ((status != 0)); then
    artifact=$(sed -n "s/.*Test unit written to //p" "$log" | tail -1)
    line+="  CRASHED (exit $status${artifact:+, input $artifact})"
    failed+=("$t")
    echo "fuzz: $t failed; the end of its log ($log):" >&2
    grep -vE '^ +#[0-9]+ ' "$log" | tail -25 >&2
    # The target's own check messages go to the closed stderr: show them from a replay.
    if [[ -n $artifact && -f $artifact ]]; then
      "$bin" "$artifact" 2>&1 | grep -E 'fuzz check failed|^SUMMARY' | head -5 >&2 || true
    fi
  fi
  echo "$line"
  summary+=("$line")
done

echo "== fuzz: summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
  echo "fuzz: FAILED: ${failed[*]} (artifacts in $cache/artifacts)" >&2
  exit 1
fi
