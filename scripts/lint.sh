#!/usr/bin/env bash
# Source hygiene, run first by scripts/test.sh (it needs no build):
#   1. clang-format (the repository's .clang-format) finds nothing to change in any tracked C or
#      C++ source;
#   2. cppcheck reports nothing beyond the accepted findings in scripts/cppcheck-baseline.txt.
#
# cppcheck checks: its error class (always on: undefined behaviour, leaks, out-of-bounds, null
# dereferences, invalid iterators), plus --enable=warning (suspicious code: uninitialised
# members, wrong printf arguments, self-assignment, missing return), performance (copies that a
# reference avoids, inefficient container use) and portability (sizes and casts that differ
# between 32- and 64-bit builds: the shipped program is 32-bit). Its style class is left out: it
# is mostly taste, which clang-format and review already cover.
#
# A finding is accepted by adding "id:path" to the baseline, with a comment saying why; better,
# mend the code. An entry that no longer matches is reported, so the baseline does not go stale.
#
#   bash scripts/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h')
status=0

# One clang-format for every file; each difference is reported as "file:line:col: error: ...".
mapfile -t unformatted < <(clang-format --dry-run --Werror "${sources[@]}" 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if ((${#unformatted[@]})); then
  echo "lint: clang-format would change ${#unformatted[@]} file(s) (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  status=1
fi

# Headers are checked through the sources that include them (given alone, a header has no
# language and no context).
mapfile -t units < <(git ls-files '*.c' '*.cc' '*.cpp')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# information is enabled for its unmatchedSuppression report; ConfigurationNotChecked is about
# cppcheck's own reach (preprocessor configurations it skips), not about the code.
cppcheck --quiet -j "$(nproc)" --std=c++20 --library=googletest -I . \
  --enable=warning,performance,portability,information \
  --suppress=ConfigurationNotChecked \
  --suppressions-list=scripts/cppcheck-baseline.txt \
  --template='{file}:{line}: {severity}/{id}: {message}' \
  "${units[@]}" 2>&1 >/dev/null |
  grep -v '^nofile:0: information/unmatchedSuppression: Unmatched suppression: ConfigurationNotChecked$' \
    >"$report" || true
if [[ -s $report ]]; then
  echo "lint: cppcheck reports findings that are not in scripts/cppcheck-baseline.txt:" >&2
  cat "$report" >&2
  status=1
fi

((status == 0)) && echo "lint: clean (clang-format: ${#sources[@]} files; cppcheck)"
exit "$status"
