#!/bin/sh
# Runs every benchmark program built under <build>/bench/ (`make bench` passes the build
# folder) and prints their figures as one table. Each program prints its rows
# ("| figure | program | floor | ratio | goal |", the floor measured in the same run); any
# other line it prints is shown under the table.
set -eu
build=${1:-build}
if [ ! -d "$build/bench" ]; then
  echo "no benchmarks built under $build/bench" >&2
  exit 1
fi
rows=$(mktemp)
notes=$(mktemp)
log=$(mktemp)
trap 'rm -f "$rows" "$notes" "$log"' EXIT INT TERM
status=0
for program in $(find "$build/bench" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print | sort); do
  case "$(basename "$program")" in
    shell_floor) continue ;;  # the shell benchmark's floor, started by shell_bench
  esac
  echo "running $(basename "$program")…" >&2
  # Display and bus chatter goes to a log that is shown only when the program fails.
  if ! "$program" >"$log.out" 2>"$log"; then
    tail -n 20 "$log" >&2
    echo "$program failed" >&2
    status=1
  fi
  grep '^|' "$log.out" >>"$rows" || true
  grep -v '^|' "$log.out" | sed "s|^|$(basename "$program"): |" >>"$notes" || true
  rm -f "$log.out"
done
echo "benchmarks of $(git -C "$(dirname "$0")" describe --always --dirty 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || sysctl -n vm.loadavg | tr -d '{}' | xargs)"
echo "| figure | program | floor | ratio | goal |"
echo "|---|---|---|---|---|"
cat "$rows"
cat "$notes"
exit $status
