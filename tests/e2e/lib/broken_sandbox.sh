#!/bin/sh
# Starts the program ($QUORVEL_E2E_BINARY) with the arguments WebKitWebDriver gives, its
# standard error going to $QUORVEL_E2E_STDERR, and, as $QUORVEL_E2E_BREAK says, one part of
# the web engine's sandbox broken in a mount namespace of the program's own (needs root):
#   bwrap-missing   no bwrap where the engine runs it ($QUORVEL_E2E_BWRAP)
#   bwrap-failing   a bwrap that cannot create namespaces, as where a distribution refuses
#                   user namespaces
#   proxy-missing   no xdg-dbus-proxy where the engine runs it ($QUORVEL_E2E_DBUS_PROXY)
#   (unset)         nothing broken and no namespace of its own
# Nothing outside the program's namespace changes.
set -eu
if [ "${1:-}" = --in-namespace ]; then
  shift
else
  exec 2>"$QUORVEL_E2E_STDERR"
  if [ -z "${QUORVEL_E2E_BREAK:-}" ]; then exec "$QUORVEL_E2E_BINARY" "$@"; fi
  exec unshare --mount --propagation private "$0" --in-namespace "$@"
fi

work=$(mktemp -d "$QUORVEL_E2E_SCRATCH/broken-sandbox.XXXXXX")
mount -t tmpfs tmpfs "$work"

# The file's folder is replaced by links to everything else in it.
hide() {
  folder=$(dirname "$1")
  mkdir "$work/real" "$work/links"
  mount --bind "$folder" "$work/real"
  cp -as "$work/real/." "$work/links/"
  rm "$work/links/$(basename "$1")"
  mount --bind "$work/links" "$folder"
}

case "$QUORVEL_E2E_BREAK" in
  bwrap-missing) hide "$QUORVEL_E2E_BWRAP" ;;
  proxy-missing) hide "$QUORVEL_E2E_DBUS_PROXY" ;;
  bwrap-failing)
    printf '%s\n' '#!/bin/sh' \
      'echo "bwrap: No permissions to create a new namespace, likely because the kernel does not allow non-privileged user namespaces." >&2' \
      'exit 1' >"$work/bwrap"
    chmod 755 "$work/bwrap"
    mount --bind "$work/bwrap" "$QUORVEL_E2E_BWRAP"
    ;;
  *)
    echo "broken_sandbox.sh: unknown QUORVEL_E2E_BREAK $QUORVEL_E2E_BREAK" >&2
    exit 2
    ;;
esac
exec "$QUORVEL_E2E_BINARY" "$@"
