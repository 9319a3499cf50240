#!/bin/sh
# Runs one end-to-end test file on its own X display and D-Bus session, with a home and
# XDG directories of its own, so parallel test files never share files or sockets.
# Usage: run-e2e.sh <test file> (QUORVEL_E2E_* variables come from CTest).
set -eu
test_file=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-e2e.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home/.local/share" "$scratch/home/.config" "$scratch/home/.cache" \
  "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export QUORVEL_E2E_SCRATCH="$scratch"
# No accessibility bus: it only slows GTK start-up under a bare X server.
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
  dbus-run-session -- node --test --test-reporter=tap "$test_file"
