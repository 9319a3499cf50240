#!/bin/sh
# Runs one end-to-end test file on its own display and D-Bus session, with a home and XDG
# directories of its own, so parallel test files never share files or sockets.
# Usage: run-e2e.sh <test file> (QUORVEL_E2E_* variables come from CTest).
#
# The display is an X server (Xvfb, 1920x1200) unless the file asks otherwise in lines
#   // e2e: display wayland      weston's headless compositor instead, GDK_BACKEND=wayland
#   // e2e: screen 3840x2400     another screen size, in device pixels
#   // e2e: scale 2              a high-density screen: GDK_SCALE on X, the output's scale
#                                on Wayland
#   // e2e: accessibility        the accessibility bus on, as a screen reader has it
set -eu
test_file=$1
directive() { sed -n "s|^// e2e: $1 ||p" "$test_file" | head -n 1; }
display=$(directive display)
screen=$(directive screen)
scale=$(directive scale)
screen=${screen:-1920x1200}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-e2e.XXXXXX")
weston_pid=
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM
mkdir -p "$scratch/home/.local/share" "$scratch/home/.config" "$scratch/home/.cache" \
  "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export QUORVEL_E2E_SCRATCH="$scratch"
# No accessibility bus unless the file reads the accessible tree: it only slows GTK start-up
# under a bare display server.
if ! grep -q '^// e2e: accessibility$' "$test_file"; then
  export NO_AT_BRIDGE=1
fi
run_tests() { dbus-run-session -- node --test --test-reporter=tap "$test_file"; }

if [ "$display" = wayland ]; then
  # The compositor's socket lives in the private runtime directory. The pixman renderer
  # draws the output into memory, so screenshots show what a user would see; --debug lets
  # a test take them (weston-screenshooter) and read the scene graph (weston-debug).
  width=${screen%x*}
  height=${screen#*x}
  export WAYLAND_DISPLAY=quorvel-e2e
  weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width="$width" \
    --height="$height" --scale="${scale:-1}" --use-pixman --idle-time=0 --debug \
    --log="$scratch/weston.log" &
  weston_pid=$!
  tries=0
  until [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
      echo "run-e2e: weston did not start" >&2
      cat "$scratch/weston.log" >&2 || true
      exit 1
    fi
    sleep 0.1
  done
  # Wayland only: without an X display to fall back on, a program that cannot speak
  # Wayland fails instead of passing on X.
  unset DISPLAY
  export GDK_BACKEND=wayland
  run_tests
else
  if [ -n "$scale" ]; then export GDK_SCALE="$scale"; fi
  # -noreset: Xvfb otherwise resets when its last client leaves, and a program that starts
  # in that moment (the next start after the window closed) cannot open the display.
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" \
    dbus-run-session -- node --test --test-reporter=tap "$test_file"
fi
