#!/usr/bin/env bash
# Signs Quorvel.app for distribution outside the App Store, has Apple notarize it and staples
# the ticket, so that Gatekeeper opens a downloaded copy on any Mac:
#   1. inside out, since a signature covers what it contains: every library in
#      Contents/Frameworks, then the bundle (which signs its executable), each with the
#      hardened runtime (--options runtime) and a secure timestamp (--timestamp);
#   2. a zip of the bundle goes to Apple's notary service (notarytool), waiting for its verdict;
#   3. the ticket is stapled to the bundle and Gatekeeper's assessment is run.
# Run tools/macos/bundle-libraries.sh first (the build does), so nothing is loaded from
# outside the bundle and the system.
#
# Needs Xcode's command-line tools and, in the environment (never printed or logged):
#   QUORVEL_SIGN_IDENTITY    the "Developer ID Application: ..." identity in the keychain
#   and the notary service's credentials, either
#   QUORVEL_NOTARY_PROFILE   a keychain profile made once with
#                            `xcrun notarytool store-credentials`
#   or an App Store Connect API key:
#   QUORVEL_NOTARY_KEY       path of the .p8 key file
#   QUORVEL_NOTARY_KEY_ID    the key's identifier
#   QUORVEL_NOTARY_ISSUER    the issuer's identifier
# No password is ever passed on a command line, where other processes could read it.
#
# Usage: tools/macos/sign-and-notarize.sh path/to/Quorvel.app
set -euo pipefail

fail() {
  echo "sign-and-notarize: $*" >&2
  exit 1
}

[[ $# -eq 1 && -d "$1/Contents/MacOS" ]] || fail "usage: $0 path/to/Quorvel.app"
app=${1%/}
[[ -n "${QUORVEL_SIGN_IDENTITY:-}" ]] || fail "QUORVEL_SIGN_IDENTITY is not set"

notary_credentials=()
if [[ -n "${QUORVEL_NOTARY_PROFILE:-}" ]]; then
  notary_credentials=(--keychain-profile "$QUORVEL_NOTARY_PROFILE")
elif [[ -n "${QUORVEL_NOTARY_KEY:-}" && -n "${QUORVEL_NOTARY_KEY_ID:-}" &&
  -n "${QUORVEL_NOTARY_ISSUER:-}" ]]; then
  [[ -r "$QUORVEL_NOTARY_KEY" ]] || fail "the key file in QUORVEL_NOTARY_KEY cannot be read"
  notary_credentials=(--key "$QUORVEL_NOTARY_KEY" --key-id "$QUORVEL_NOTARY_KEY_ID"
    --issuer "$QUORVEL_NOTARY_ISSUER")
else
  fail "set QUORVEL_NOTARY_PROFILE, or QUORVEL_NOTARY_KEY, QUORVEL_NOTARY_KEY_ID and QUORVEL_NOTARY_ISSUER"
fi

sign() {
  codesign --force --options runtime --timestamp --sign "$QUORVEL_SIGN_IDENTITY" "$1" ||
    fail "signing $1 failed"
}

echo "Signing the libraries in Contents/Frameworks"
shopt -s nullglob
for library in "$app"/Contents/Frameworks/*.dylib; do
  sign "$library"
done
echo "Signing $app"
sign "$app"
codesign --verify --strict --deep "$app" || fail "the signature of $app does not verify"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archive="$work/$(basename "$app" .app).zip"
ditto -c -k --keepParent "$app" "$archive"

echo "Submitting to the notary service and waiting for its verdict"
verdict=$(xcrun notarytool submit "$archive" "${notary_credentials[@]}" --wait \
  --output-format json) || fail "the submission failed"
if ! grep -Eq '"status"[[:space:]]*:[[:space:]]*"Accepted"' <<<"$verdict"; then
  id=$(sed -nE 's/.*"id"[[:space:]]*:[[:space:]]*"([^"]+)".*/\1/p' <<<"$verdict" | head -n 1)
  fail "notarization was not accepted; see: xcrun notarytool log ${id:-<submission id>} with the same credentials"
fi

echo "Stapling the ticket"
xcrun stapler staple "$app"
xcrun stapler validate "$app"
spctl --assess --type execute "$app" || fail "Gatekeeper does not accept $app"
echo "$app is signed, notarized and stapled"
