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
  "$program" 2>/dev/null || { echo "$program failed" >&2; status=1; }
done
exit $status
