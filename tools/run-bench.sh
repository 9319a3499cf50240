#!/bin/sh
# Runs every benchmark program built under <build>/bench/ (`make bench` passes the build
# folder). Each prints its figures next to a floor measured in the same run.
set -eu
build=${1:-build}
if [ ! -d "$build/bench" ]; then
  echo "no benchmarks built under $build/bench" >&2
  exit 1
fi
status=0
for program in $(find "$build/bench" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print | sort); do
  case "$(basename "$program")" in
    shell_floor) continue ;;  # the shell benchmark's floor, started by shell_bench
  esac
  echo "== $(basename "$program")"
  # Display and bus chatter goes to a log that is shown only when the program fails.
  log=$(mktemp)
  if ! "$program" 2>"$log"; then
    tail -n 20 "$log" >&2
    echo "$program failed" >&2
    status=1
  fi
  rm -f "$log"
done
exit $status
