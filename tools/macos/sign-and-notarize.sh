#!/usr/bin/env bash
# Signs Quorvel.app for distribution outside the App Store, has Apple notarize it and staples
# the tickets, and ends with the file to hand out: Quorvel-<version>.dmg, a compressed disk
# image that Gatekeeper opens on any Mac, offline too:
#   1. inside out, since a signature covers what it contains: every library in
#      Contents/Frameworks, then the bundle (which signs its executable), each with the
#      hardened runtime (--options runtime) and a secure timestamp (--timestamp); the bundle
#      with the entitlements beside this script (Quorvel.entitlements: the camera and the
#      microphone, which the hardened runtime otherwise withholds);
#   2. a zip of the bundle goes to Apple's notary service (notarytool), waiting for its
#      verdict, and the ticket is stapled to the bundle, so that the app keeps it once it has
#      been copied out of the disk image;
#   3. the disk image (hdiutil, UDZO) of the stapled bundle is signed, notarized the same way
#      and its own ticket stapled; Gatekeeper's assessment of both is run.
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
# Usage: tools/macos/sign-and-notarize.sh path/to/Quorvel.app [output folder]
# The disk image goes to the output folder (by default the one that holds the bundle); its
# path is the last line printed. Any step that fails ends the script with status 1 and
# leaves no disk image behind.
set -euo pipefail

fail() {
  echo "sign-and-notarize: $*" >&2
  exit 1
}

[[ ($# -eq 1 || $# -eq 2) && -d "$1/Contents/MacOS" ]] ||
  fail "usage: $0 path/to/Quorvel.app [output folder]"
app=${1%/}
out=${2:-$(dirname "$app")}
[[ -d "$out" ]] || fail "the output folder $out does not exist"
[[ -n "${QUORVEL_SIGN_IDENTITY:-}" ]] || fail "QUORVEL_SIGN_IDENTITY is not set"

# The version the bundle says it is, from its (XML) Info.plist as the build writes it.
version=$(sed -n '/<key>CFBundleShortVersionString<\/key>/{n;s/.*<string>\(.*\)<\/string>.*/\1/p;}' \
  "$app/Contents/Info.plist" 2>/dev/null || true)
[[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] ||
  fail "$app/Contents/Info.plist records no CFBundleShortVersionString"
image="$out/Quorvel-$version.dmg"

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

work=$(mktemp -d)
# A disk image that is not notarized and stapled to the end is not left to be handed out.
finished=false
cleanup() {
  rm -rf "$work"
  [[ "$finished" == true ]] || rm -f "$image"
}
trap cleanup EXIT

entitlements="$(cd "$(dirname "$0")" && pwd)/Quorvel.entitlements"
[[ -r "$entitlements" ]] || fail "$entitlements cannot be read"

# $1: what to sign; further arguments go to codesign before it.
sign() {
  local target=$1
  shift
  codesign --force --options runtime --timestamp "$@" --sign "$QUORVEL_SIGN_IDENTITY" "$target" ||
    fail "signing $target failed"
}

# Sends a file to the notary service, waits for the verdict and staples the ticket to what
# was notarized ($2, the bundle for its zip, or the file itself).
notarize() {
  local file=$1 target=$2 verdict id
  echo "Submitting $(basename "$file") to the notary service and waiting for its verdict"
  verdict=$(xcrun notarytool submit "$file" "${notary_credentials[@]}" --wait \
    --output-format json) || fail "the submission of $(basename "$file") failed"
  if ! grep -Eq '"status"[[:space:]]*:[[:space:]]*"Accepted"' <<<"$verdict"; then
    id=$(sed -nE 's/.*"id"[[:space:]]*:[[:space:]]*"([^"]+)".*/\1/p' <<<"$verdict" | head -n 1)
    fail "notarization of $(basename "$file") was not accepted; see: xcrun notarytool log ${id:-<submission id>} with the same credentials"
  fi
  echo "Stapling the ticket to $target"
  xcrun stapler staple "$target" || fail "stapling the ticket to $target failed"
  xcrun stapler validate "$target" || fail "the ticket stapled to $target does not validate"
}

echo "Signing the libraries in Contents/Frameworks"
shopt -s nullglob
for library in "$app"/Contents/Frameworks/*.dylib; do
  sign "$library"
done
echo "Signing $app"
sign "$app" --entitlements "$entitlements"
codesign --verify --strict --deep "$app" || fail "the signature of $app does not verify"

archive="$work/$(basename "$app" .app).zip"
ditto -c -k --keepParent "$app" "$archive" || fail "zipping $app failed"
notarize "$archive" "$app"
spctl --assess --type execute "$app" || fail "Gatekeeper does not accept $app"

echo "Making $image"
rm -f "$image"
hdiutil create -volname Quorvel -srcfolder "$app" -ov -format UDZO "$image" ||
  fail "making the disk image failed"
codesign --force --timestamp --sign "$QUORVEL_SIGN_IDENTITY" "$image" ||
  fail "signing $image failed"
notarize "$image" "$image"
spctl --assess --type open --context context:primary-signature "$image" ||
  fail "Gatekeeper does not accept $image"
finished=true
echo "$app is signed, notarized and stapled; to hand out:"
echo "$image"
