#!/usr/bin/env bash
# Runs bundle-libraries.sh on small bundles of Mach-O files that clang makes for macOS here
# (arm64 and x86_64, linked by LLVM's ld64.lld), with LLVM's Mach-O tools standing in for
# Apple's, and checks what it does and refuses. Nothing runs the files: they are only read
# and rewritten, as the script does on a Mac.
#
# Usage: tools/macos/bundle-libraries-test.sh WORK_DIR
# CLANG, OTOOL, INSTALL_NAME_TOOL and LIPO name the tools (clang-19 and LLVM 19's by default);
# a missing one skips the test (status 77), and fails it in CI.
set -euo pipefail

work=${1:?usage: $0 WORK_DIR}
script="$(cd "$(dirname "$0")" && pwd)/bundle-libraries.sh"
: "${CLANG:=clang-19}" "${OTOOL:=llvm-otool-19}" "${INSTALL_NAME_TOOL:=llvm-install-name-tool-19}"
: "${LIPO:=llvm-lipo-19}"
export OTOOL INSTALL_NAME_TOOL LIPO
for tool in "$CLANG" "$OTOOL" "$INSTALL_NAME_TOOL" "$LIPO" ld64.lld-19; do
  if ! command -v "$tool" >/dev/null; then
    echo "bundle-libraries test skipped: $tool is missing (make deps installs it)"
    [[ "${CI:-}" == true ]] && exit 1
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
lib="$work/prefix/lib"  # stands for a package manager's folder, such as /opt/homebrew/lib
mkdir -p "$lib"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# clang for a target; -nostdlib: no SDK here, the stand-in libSystem below is linked instead.
cc() {
  local target=$1
  shift
  "$CLANG" --target="$target" -fuse-ld=lld --ld-path="$(command -v ld64.lld-19)" -nostdlib "$@"
}

# Stand-in for /usr/lib/libSystem.B.dylib: what the linker needs of it, under macOS's name.
printf 'int sys(void) { return 0; }\nvoid binder(void) __asm__("dyld_stub_binder");\nvoid binder(void) {}\n' \
  >"$work/system.c"
cc arm64-apple-macos11 -shared -o "$work/libSystem.B.dylib" "$work/system.c" \
  -Wl,-install_name,/usr/lib/libSystem.B.dylib

# A library libNAME.dylib in the package folder for a target; further arguments are the
# libraries it links.
library() {
  local name=$1 target=$2
  shift 2
  printf 'int %s(void) { return 1; }\n' "$name" >"$work/$name.c"
  cc "$target" -shared -o "$lib/lib$name.dylib" "$work/$name.c" "$@" \
    -Wl,-install_name,"$lib/lib$name.dylib"
}

# A fresh bundle whose executable (arm64, macOS 11, unless EXE_TARGET says otherwise) links
# the given libraries and the system's; its Info.plist records macOS 11.3, the program's
# minimum.
bundle() {
  local app="$work/$1/Quorvel.app"
  shift
  mkdir -p "$app/Contents/MacOS"
  printf '<plist><dict>\n  <key>LSMinimumSystemVersion</key>\n  <string>11.3</string>\n</dict></plist>\n' \
    >"$app/Contents/Info.plist"
  printf 'int main(void) { return 0; }\n' >"$work/main.c"
  cc "${EXE_TARGET:-arm64-apple-macos11}" -o "$app/Contents/MacOS/quorvel-desktop" "$work/main.c" \
    "$@" "$work/libSystem.B.dylib" -Wl,-rpath,@executable_path/../Frameworks
  printf '%s\n' "$app"
}

# Runs the script on a bundle; its standard error goes to <bundle>.err, what it signed to
# <bundle>.signed. Answers the script's status.
run() {
  local app=$1 signer="$work/codesign"
  # shellcheck disable=SC2016 # the stand-in's own variables, expanded when it runs
  printf '#!/bin/sh\nfor last; do :; done\necho "$last" >>"$SIGNED"\n' >"$signer"
  chmod +x "$signer"
  local status=0
  SIGNED="$app.signed" CODESIGN="$signer" "$script" "$app" 2>"$app.err" || status=$?
  return "$status"
}

expect_refusal() {  # bundle, then texts its error output must hold
  local app=$1
  shift
  if run "$app"; then
    fail "$app was accepted"
    return
  fi
  local text
  for text in "$@"; do
    grep -qF -- "$text" "$app.err" || fail "$app: no \"$text\" in: $(cat "$app.err")"
  done
}

loads() { "$OTOOL" -L "$1" | tail -n +2 | awk '{print $1}'; }

# Accepted: arm64 libraries for macOS 11 and for the bundle's own 11.3, one loading another of
# the package, one universal (arm64 and x86_64), one with a run path into the package folder;
# the system's library stays.
library base arm64-apple-macos11
library good arm64-apple-macos11.3 "$lib/libbase.dylib" "$work/libSystem.B.dylib" -Wl,-rpath,"$lib"
printf 'int universal(void) { return 1; }\n' >"$work/universal.c"
for target in arm64-apple-macos11 x86_64-apple-macos11; do
  cc "$target" -shared -o "$work/universal-$target.dylib" "$work/universal.c" \
    -Wl,-install_name,"$lib/libuniversal.dylib"
done
"$LIPO" -create "$work"/universal-*.dylib -output "$lib/libuniversal.dylib"
app=$(bundle good "$lib/libgood.dylib" "$lib/libuniversal.dylib")
if ! run "$app"; then
  fail "a bundle of arm64 macOS 11 libraries was refused: $(cat "$app.err")"
fi
frameworks="$app/Contents/Frameworks"
executable="$app/Contents/MacOS/quorvel-desktop"
for name in libgood libbase libuniversal; do
  [[ -e "$frameworks/$name.dylib" ]] || fail "$name.dylib was not copied into the bundle"
  [[ $("$OTOOL" -D "$frameworks/$name.dylib" | tail -n +2) == "@rpath/$name.dylib" ]] ||
    fail "$name.dylib is not named @rpath/$name.dylib"
  grep -qxF "$frameworks/$name.dylib" "$app.signed" || fail "$name.dylib was not signed"
done
grep -qxF "$executable" "$app.signed" || fail "the executable was not signed"
[[ $("$LIPO" -archs "$frameworks/libuniversal.dylib" | awk '{ $1 = $1; print }') == arm64 ]] ||
  fail "the universal library was not reduced to arm64"
[[ $(loads "$executable" | sort | tr '\n' ' ') == \
  "/usr/lib/libSystem.B.dylib @rpath/libgood.dylib @rpath/libuniversal.dylib " ]] ||
  fail "the executable loads: $(loads "$executable" | tr '\n' ' ')"
loads "$frameworks/libgood.dylib" | grep -qxF @rpath/libbase.dylib ||
  fail "libgood.dylib does not load @rpath/libbase.dylib: $(loads "$frameworks/libgood.dylib")"
if "$OTOOL" -l "$frameworks/libgood.dylib" | grep -qF "path $lib "; then
  fail "libgood.dylib keeps its run path into $lib"
fi
# A second run over the finished bundle changes nothing and still passes.
run "$app" || fail "a second run refused the finished bundle: $(cat "$app.err")"

# Refused: a library (loaded by another) that needs a newer macOS than the bundle's.
library newer arm64-apple-macos14
library uses_newer arm64-apple-macos11 "$lib/libnewer.dylib"
expect_refusal "$(bundle newer "$lib/libuses_newer.dylib")" \
  "Contents/Frameworks/libnewer.dylib (from $lib/libnewer.dylib): needs macOS 14.0, newer than the bundle's minimum, 11.3"

# Refused: a library one minor version past the bundle's minimum.
library minor arm64-apple-macos11.4
expect_refusal "$(bundle minor "$lib/libminor.dylib")" \
  "Contents/Frameworks/libminor.dylib (from $lib/libminor.dylib): needs macOS 11.4, newer than the bundle's minimum, 11.3"

# Refused: Intel code, in a library for macOS 10.13 that records its minimum the old way
# (LC_VERSION_MIN_MACOSX): only its architecture is wrong.
library intel x86_64-apple-macos10.13
"$OTOOL" -l "$lib/libintel.dylib" | grep -q LC_VERSION_MIN_MACOSX ||
  fail "the 10.13 library has no LC_VERSION_MIN_MACOSX; the case checks nothing"
app=$(bundle intel "$lib/libintel.dylib")
expect_refusal "$app" "Contents/Frameworks/libintel.dylib (from $lib/libintel.dylib): built for x86_64, not arm64"
if grep -q "libintel.dylib.*macOS" "$app.err"; then
  fail "the 10.13 library's minimum was not read: $(cat "$app.err")"
fi

# Refused: the executable itself for a newer macOS; and a library that is not there.
app=$(EXE_TARGET=arm64-apple-macos13 bundle newer_program)
expect_refusal "$app" "MacOS/quorvel-desktop: needs macOS 13.0, newer than the bundle's minimum, 11.3"
library gone arm64-apple-macos11
app=$(bundle gone "$lib/libgone.dylib")
rm "$lib/libgone.dylib"
expect_refusal "$app" "loads $lib/libgone.dylib, which is not at $lib/libgone.dylib"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "bundle-libraries: all verdicts as expected"
