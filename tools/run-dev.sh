#!/usr/bin/env bash
# Runs the program against the stand-in service: starts quorvel-devserver on
# 127.0.0.1:PORT, then BUILD_DIR/app/quorvel-desktop, and stops the server when the
# program ends. Sign-in codes are printed by the server, here in this terminal.
# Usage: tools/run-dev.sh BUILD_DIR PORT
set -u

build=${1:?usage: tools/run-dev.sh BUILD_DIR PORT}
port=${2:?usage: tools/run-dev.sh BUILD_DIR PORT}
server="$build/tools/quorvel-devserver"
program="$build/app/quorvel-desktop"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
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
stop() {
  [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null
  kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run-dev: the stand-in service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q '^listening on ' "$log"; then
  echo "run-dev: the stand-in service did not report its address in time." >&2
  exit 1
fi

echo "run-dev: stand-in service at http://127.0.0.1:$port (log: $log)"
echo "run-dev: sign-in codes appear below as \"Sign-in code for <email>: NNNNNN\"."
tail -n +1 -f "$log" &
tail_pid=$!

"$program"
status=$?
echo "run-dev: quorvel-desktop ended with status $status; stopping the stand-in service."
exit "$status"
