#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build (cmake -DQUORVEL_FUZZ=ON) one after another, each for
# the given number of seconds, and prints one line per target: runs, executions per second,
# corpus size. A finding stops nothing else; the run fails at the end and names it.
#
#   fuzz/run.sh <fuzz build dir> <seconds per target> [target ...]
#
# Each target starts from its seeds in fuzz/corpus/<target> (read only) and from what earlier
# runs in the same build directory found (<build>/fuzz/work/<target>); findings land in
# <build>/fuzz/findings/<target>/. The URL target also reads the conformance data in place
# from $QUORVEL_SHARED_TESTDATA/url (default ../shared/testdata/url).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?fuzz build directory}" && pwd)"
seconds="${2:?seconds per target}"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(url deep_link session_file json_value api_answer bridge_args bridge_bytes
           start_message packaged_path download_name
           navigation)
fi
shared="${QUORVEL_SHARED_TESTDATA:-$root/../shared/testdata}/url"
# Symbolised stacks in the findings' reports.
for symbolizer in llvm-symbolizer-16 llvm-symbolizer; do
  if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v $symbolizer >/dev/null; then
    export ASAN_SYMBOLIZER_PATH="$(command -v $symbolizer)"
  fi
done

dictionary() {
  case "$1" in
    url | deep_link | packaged_path) echo "$root/fuzz/dict/url.dict" ;;
    session_file | json_value | api_answer | bridge_args | bridge_bytes) echo "$root/fuzz/dict/json.dict" ;;
  esac
}

# Inputs may grow past the size limits of what they read (64 KiB for a page message and a
# session file; for the strict reader, 100,000 values, two bytes each at the least), at once
# rather than by libFuzzer's slow default growth from 4 KB, so the refusals and what lies
# just under them are both reached.
max_len() {
  case "$1" in
    json_value) echo 210000 ;;
    session_file | api_answer | bridge_args | bridge_bytes) echo 80000 ;;
  esac
}

failed=()
printf '%-14s %8s %10s %8s %8s  %s\n' target seconds runs exec/s corpus result
for target in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$target"
  if [ ! -x "$program" ]; then
    echo "$target: $program is not built" >&2
    failed+=("$target")
    continue
  fi
  work="$build/fuzz/work/$target"
  findings="$build/fuzz/findings/$target"
  log="$build/fuzz/logs/$target.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  seeds=("$root/fuzz/corpus/$target")
  if [ "$target" = url ] && [ -d "$shared" ]; then
    python3 "$root/fuzz/url_seeds.py" "$shared" "$build/fuzz/seeds/url" >/dev/null
    seeds+=("$build/fuzz/seeds/url")
  fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  dict="$(dictionary "$target")"
  [ -n "$dict" ] && options+=(-dict="$dict")
  length="$(max_len "$target")"
  [ -n "$length" ] && options+=(-max_len="$length" -len_control=0)
  start=$(date +%s)
  if "$program" "${options[@]}" "$work" "${seeds[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="FINDING (see $log)"
    failed+=("$target")
  fi
  elapsed=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corpus=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  printf '%-14s %8s %10s %8s %8s  %s\n' "$target" "$elapsed" "${runs:-?}" "${speed:-?}" \
    "${corpus:-?}" "$result"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed for: ${failed[*]}" >&2
  for target in "${failed[@]}"; do
    tail -n 30 "$build/fuzz/logs/$target.log" >&2 || true
  done
  exit 1
fi
