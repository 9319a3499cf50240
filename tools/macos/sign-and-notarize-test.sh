#!/usr/bin/env bash
# Runs sign-and-notarize.sh on a small bundle with stand-ins for Apple's tools on PATH
# (codesign, ditto, xcrun notarytool and stapler, spctl, hdiutil), which record each call and
# fail when told to, and checks the steps, their order and arguments, what the script prints
# and leaves behind, and that every failing step fails it with nothing run after it.
#
# Usage: tools/macos/sign-and-notarize-test.sh WORK_DIR
set -euo pipefail

work=${1:?usage: $0 WORK_DIR}
script="$(cd "$(dirname "$0")" && pwd)/sign-and-notarize.sh"
rm -rf "$work"
mkdir -p "$work/bin" "$work/tmp" "$work/out"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# One stand-in under every tool's name: it writes its name and arguments as one line of
# $CALLS, fails as the $FAIL_AT-th call, and otherwise makes what the real tool would (the
# zip, the disk image) and answers as notarytool does, with $NOTARY_STATUS.
cat >"$work/bin/standin" <<'STANDIN'
#!/usr/bin/env bash
name=$(basename "$0")
printf '%s\n' "$name $*" >>"$CALLS"
[[ "$(wc -l <"$CALLS")" -eq "${FAIL_AT:-0}" ]] && exit 1
case "$name $1" in
  "ditto -c" | "hdiutil create") : >"${!#}" ;;
  "xcrun notarytool") printf '{"id":"4f1c-submission","status":"%s"}\n' "${NOTARY_STATUS:-Accepted}" ;;
esac
exit 0
STANDIN
chmod +x "$work/bin/standin"
for tool in codesign ditto xcrun spctl hdiutil; do ln -s standin "$work/bin/$tool"; done

app="$work/Quorvel.app"
mkdir -p "$app/Contents/MacOS" "$app/Contents/Frameworks"
: >"$app/Contents/MacOS/quorvel-desktop"
: >"$app/Contents/Frameworks/libcurl.4.dylib"
: >"$app/Contents/Frameworks/libssl.3.dylib"
cat >"$app/Contents/Info.plist" <<'PLIST'
<plist version="1.0">
<dict>
  <key>CFBundleShortVersionString</key>
  <string>0.1.0</string>
</dict>
</plist>
PLIST
image="$work/out/Quorvel-0.1.0.dmg"
profile=quorvel-notary-profile

# Runs the script with the stand-ins, profile credentials unless the caller sets others;
# its status in $status, its output in $work/output, the calls (temporary folder shown as
# TMP) in $work/calls.
run() {
  : >"$work/calls.raw"
  status=0
  env PATH="$work/bin:$PATH" TMPDIR="$work/tmp" CALLS="$work/calls.raw" \
    QUORVEL_SIGN_IDENTITY="Developer ID Application: Quorvel (TEAM123456)" \
    QUORVEL_NOTARY_PROFILE="${PROFILE-$profile}" "$@" \
    "$script" "$app" "$work/out" >"$work/output" 2>&1 || status=$?
  sed -E "s|$work/tmp/[^/ ]+|TMP|g" "$work/calls.raw" >"$work/calls"
}

identity="Developer ID Application: Quorvel (TEAM123456)"
sign="codesign --force --options runtime --timestamp --sign $identity"
entitlements="$(cd "$(dirname "$0")" && pwd)/Quorvel.entitlements"
expected_calls=(
  "$sign $app/Contents/Frameworks/libcurl.4.dylib"
  "$sign $app/Contents/Frameworks/libssl.3.dylib"
  "codesign --force --options runtime --timestamp --entitlements $entitlements --sign $identity $app"
  "codesign --verify --strict --deep $app"
  "ditto -c -k --keepParent $app TMP/Quorvel.zip"
  "xcrun notarytool submit TMP/Quorvel.zip --keychain-profile $profile --wait --output-format json"
  "xcrun stapler staple $app"
  "xcrun stapler validate $app"
  "spctl --assess --type execute $app"
  "hdiutil create -volname Quorvel -srcfolder $app -ov -format UDZO $image"
  "codesign --force --timestamp --sign $identity $image"
  "xcrun notarytool submit $image --keychain-profile $profile --wait --output-format json"
  "xcrun stapler staple $image"
  "xcrun stapler validate $image"
  "spctl --assess --type open --context context:primary-signature $image"
)

# The bundle's entitlements grant the camera and the microphone, and nothing else.
[[ "$(grep -c '<key>' "$entitlements")" -eq 2 ]] &&
  grep -q '<key>com.apple.security.device.camera</key>' "$entitlements" &&
  grep -q '<key>com.apple.security.device.audio-input</key>' "$entitlements" ||
  fail "the entitlements are not the camera and the audio input: $(cat "$entitlements")"

# The whole flow: every step in order, the disk image named after the version, its path the
# last line printed, the temporary folder gone.
run
[[ $status -eq 0 ]] || fail "the flow failed ($status): $(cat "$work/output")"
diff <(printf '%s\n' "${expected_calls[@]}") "$work/calls" >"$work/diff" ||
  fail "the steps differ from the expected ones:"$'\n'"$(cat "$work/diff")"
[[ -e "$image" ]] || fail "no disk image at $image"
[[ "$(tail -n 1 "$work/output")" == "$image" ]] ||
  fail "the last line printed is not the disk image: $(tail -n 1 "$work/output")"
[[ -z "$(ls -A "$work/tmp")" ]] || fail "the temporary folder was left: $(ls -A "$work/tmp")"

# An App Store Connect key instead of a profile: the same flow, the key's three parts on both
# submissions, and none of them in what the script prints.
rm -f "$image"
: >"$work/key.p8"
PROFILE="" run QUORVEL_NOTARY_KEY="$work/key.p8" QUORVEL_NOTARY_KEY_ID=KEY0ID7788 \
  QUORVEL_NOTARY_ISSUER=issuer-5566-aabb
[[ $status -eq 0 ]] || fail "the flow with an API key failed ($status): $(cat "$work/output")"
[[ $(grep -c -- "notarytool submit .* --key $work/key.p8 --key-id KEY0ID7788 --issuer issuer-5566-aabb --wait" \
  "$work/calls") -eq 2 ]] || fail "the API key is not on both submissions: $(grep notarytool "$work/calls")"
if grep -qE "KEY0ID7788|issuer-5566-aabb|key\.p8" "$work/output"; then
  fail "the script printed the notary credentials: $(cat "$work/output")"
fi

# Each step failing in turn: the script fails, nothing after the step runs, and no disk
# image is left to be handed out.
for ((step = 1; step <= ${#expected_calls[@]}; step++)); do
  rm -f "$image"
  run FAIL_AT="$step"
  what=${expected_calls[step - 1]}
  [[ $status -eq 1 ]] || fail "a failing '$what' ended the script with status $status"
  [[ $(wc -l <"$work/calls") -eq $step ]] ||
    fail "after a failing '$what' the script went on: $(tail -n +$((step + 1)) "$work/calls" | head -n 1)"
  [[ ! -e "$image" ]] || fail "a failing '$what' left the disk image behind"
  grep -q "^sign-and-notarize: " "$work/output" || fail "a failing '$what' said nothing"
done

# A verdict other than Accepted stops at the first submission, naming where its log is.
run NOTARY_STATUS=Invalid
[[ $status -eq 1 ]] || fail "a rejected submission ended the script with status $status"
grep -q "notarytool log 4f1c-submission" "$work/output" ||
  fail "a rejection does not say where its log is: $(cat "$work/output")"
[[ $(grep -c notarytool "$work/calls") -eq 1 && ! -e "$image" ]] ||
  fail "the script went on after a rejection: $(cat "$work/calls")"

# Nothing is run at all without an identity, credentials or a version to name the image.
expect_refused_before_any_step() {
  local what=$1
  [[ $status -eq 1 && ! -s "$work/calls" ]] ||
    fail "$what: status $status, calls: $(cat "$work/calls")"
}
run QUORVEL_SIGN_IDENTITY=
expect_refused_before_any_step "no signing identity"
PROFILE="" run
expect_refused_before_any_step "no notary credentials"
printf '<plist version="1.0">\n<dict>\n</dict>\n</plist>\n' >"$app/Contents/Info.plist"
run
expect_refused_before_any_step "no version in the Info.plist"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "sign-and-notarize: every step checked, each failure stops the script"
