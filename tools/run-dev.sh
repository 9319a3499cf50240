#!/usr/bin/env bash
# Runs the program against the stand-in service: starts quorvel-devserver on
# 127.0.0.1:PORT, then BUILD_DIR/app/quorvel-desktop (on macOS the executable inside
# BUILD_DIR/app/Quorvel.app), and stops the server when the program ends. Sign-in codes
# are printed by the server, here in this terminal.
# With VITE_PORT (`make dev`), the page comes from Vite's development server on that port,
# with hot reload; BUILD_DIR must then be configured with QUORVEL_DEV_PAGE_URL for it.
# Usage: tools/run-dev.sh BUILD_DIR PORT [VITE_PORT]
set -u

usage="usage: tools/run-dev.sh BUILD_DIR PORT [VITE_PORT]"
build=${1:?$usage}
port=${2:?$usage}
vite_port=${3:-}
server="$build/tools/quorvel-devserver"
program="$build/app/quorvel-desktop"
on_mac=
if [ "$(uname -s)" = Darwin ]; then
  on_mac=1
  program="$build/app/Quorvel.app/Contents/MacOS/quorvel-desktop"
fi

if [ -z "$on_mac" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-dev: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, and the window needs one." >&2
  echo "run-dev: run it from a desktop session, or under xvfb-run." >&2
  exit 1
fi
if [ ! -x "$server" ]; then
  echo "run-dev: $server is missing; build first (make build)." >&2
  exit 1
fi
if [ ! -x "$program" ]; then
  echo "run-dev: $program is missing; the program has not been built in $build." >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/quorvel-devserver.XXXXXX")
"$server" --port "$port" >"$log" 2>&1 &
server_pid=$!
tail_pid=
vite_pid=
vite_log=
stop() {
  [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null
  [ -n "$vite_pid" ] && kill "$vite_pid" 2>/dev/null && wait "$vite_pid" 2>/dev/null
  kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -f "$log" ${vite_log:+"$vite_log"}
}
trap stop EXIT
trap 'exit 130' INT TERM

# Waits until a helper's log shows the pattern; stops everything if the helper ends first or
# stays silent for ten seconds. Usage: wait_for PATTERN LOG PID WHAT
wait_for() {
  for _ in $(seq 200); do
    grep -q "$1" "$2" && return 0
    if ! kill -0 "$3" 2>/dev/null; then
      echo "run-dev: $4 did not start:" >&2
      cat "$2" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "run-dev: $4 did not report its address in time." >&2
  exit 1
}

wait_for '^listening on ' "$log" "$server_pid" "the stand-in service"

if [ -n "$vite_port" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  vite_log=$(mktemp "${TMPDIR:-/tmp}/quorvel-vite.XXXXXX")
  (cd "$root" && VITE_QUORVEL_APP_URL="http://127.0.0.1:$port" \
    VITE_QUORVEL_API_URL="http://127.0.0.1:$port/api/desktop/v1" \
    exec node node_modules/vite/bin/vite.js --host 127.0.0.1 --port "$vite_port" --strictPort \
    >"$vite_log" 2>&1) &
  vite_pid=$!
  wait_for "127.0.0.1:$vite_port" "$vite_log" "$vite_pid" "Vite's development server"
  echo "run-dev: page from Vite at http://127.0.0.1:$vite_port (hot reload; log: $vite_log)"
fi

echo "run-dev: stand-in service at http://127.0.0.1:$port (log: $log)"
echo "run-dev: sign-in codes appear below as \"Sign-in code for <email>: NNNNNN\"."
tail -n +1 -f "$log" &
tail_pid=$!

"$program"
status=$?
echo "run-dev: quorvel-desktop ended with status $status; stopping the stand-in service."
exit "$status"
