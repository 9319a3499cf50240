#!/usr/bin/env bash
# Makes Quorvel.app carry the shared libraries that macOS does not ship (libcurl, OpenSSL,
# ICU, Brotli, as a package manager installs them): each one the program loads from outside
# /usr/lib and /System, and each one those load in turn, is copied into Contents/Frameworks
# and named @rpath/<file> there, and every reference to it is rewritten to that name; the
# executable finds them through its one run path, @executable_path/../Frameworks. Without
# this the bundle runs only on the Mac that built it. Each changed file is signed ad hoc so
# that the bundle runs on Apple silicon as built; sign-and-notarize.sh signs it for shipping.
#
# Then every file of the bundle is checked, and the script fails naming each one that would
# keep the bundle from starting on a Mac it claims to support: code for another processor
# than arm64 (a universal library is copied as its arm64 part alone), a minimum macOS newer
# than the bundle's LSMinimumSystemVersion (Homebrew builds its libraries for the macOS of
# the Mac that installed them), or a library still loaded from outside /usr/lib, /System
# and Contents/Frameworks.
#
# Usage: tools/macos/bundle-libraries.sh path/to/Quorvel.app
# The build calls it for every bundle. It uses Apple's otool, install_name_tool, lipo and
# codesign on macOS; OTOOL, INSTALL_NAME_TOOL, LIPO and CODESIGN name others. LLVM's
# llvm-otool, llvm-install-name-tool and llvm-lipo take the same arguments, and are the
# default elsewhere (where CODESIGN must be given): that is how the tests run it on Linux.
set -euo pipefail

if [[ $# -ne 1 || ! -d "$1/Contents/MacOS" ]]; then
  echo "usage: $0 path/to/Quorvel.app" >&2
  exit 2
fi
if [[ "$(uname -s)" == Darwin ]]; then
  : "${OTOOL:=otool}" "${INSTALL_NAME_TOOL:=install_name_tool}" "${LIPO:=lipo}"
  : "${CODESIGN:=codesign}"
else
  : "${OTOOL:=llvm-otool-19}" "${INSTALL_NAME_TOOL:=llvm-install-name-tool-19}"
  : "${LIPO:=llvm-lipo-19}" "${CODESIGN:?set CODESIGN to a codesign-compatible tool}"
fi
app=$1
frameworks="$app/Contents/Frameworks"
executable="$app/Contents/MacOS/quorvel-desktop"
mkdir -p "$frameworks"

# The oldest macOS the bundle says it runs on, as its Info.plist records it.
minimum=$(sed -n '/<key>LSMinimumSystemVersion<\/key>/{n;s/.*<string>\(.*\)<\/string>.*/\1/p;}' \
  "$app/Contents/Info.plist" 2>/dev/null || true)
if [[ ! "$minimum" =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
  echo "$app/Contents/Info.plist records no LSMinimumSystemVersion" >&2
  exit 1
fi

# The install names a Mach-O file loads, one a line, without its own (a library's first entry).
dependencies() {
  local own
  own=$("$OTOOL" -D "$1" | tail -n +2)
  "$OTOOL" -L "$1" | tail -n +2 | awk '{print $1}' | while IFS= read -r name; do
    [[ "$name" == "$own" ]] || printf '%s\n' "$name"
  done
}

# The value of one field of every load command of a kind, one a line ("cmd LC_RPATH" then
# "path /x (offset 12)" gives /x).
load_command_field() {
  "$OTOOL" -l "$1" | awk -v cmd="$2" -v field="$3" \
    '$1 == "cmd" { in_cmd = ($2 == cmd) } in_cmd && $1 == field { print $2 }'
}

# The oldest macOS a file runs on: LC_BUILD_VERSION's minos, or LC_VERSION_MIN_MACOSX's version
# in files made before it existed. Empty when it records neither.
minimum_macos() {
  {
    load_command_field "$1" LC_BUILD_VERSION minos
    load_command_field "$1" LC_VERSION_MIN_MACOSX version
  } | sed -n 1p
}

# Whether version $1 is at most version $2 (dotted numbers; missing parts count as 0).
version_at_most() {
  local -a a b
  local i
  IFS=. read -r -a a <<<"$1"
  IFS=. read -r -a b <<<"$2"
  for i in 0 1 2; do
    if ((10#${a[i]:-0} != 10#${b[i]:-0})); then
      ((10#${a[i]:-0} < 10#${b[i]:-0}))
      return
    fi
  done
}

# Where the file behind an install name is, seen from a file that came from origin_dir; empty
# for what the system provides or what is already inside the bundle.
source_of() {
  local name=$1 origin_dir=$2
  case "$name" in
    /usr/lib/* | /System/*) ;;
    @executable_path/*) ;;
    @loader_path/*) printf '%s\n' "$origin_dir/${name#@loader_path/}" ;;
    @rpath/*)
      # Another library of the same package, beside the one that loads it; the program's
      # own @rpath references are already in Frameworks.
      if [[ -e "$origin_dir/${name#@rpath/}" && "$origin_dir" != "$frameworks" ]]; then
        printf '%s\n' "$origin_dir/${name#@rpath/}"
      fi
      ;;
    *) printf '%s\n' "$name" ;;
  esac
}

# Copies a library into the bundle: only its arm64 code when it holds several architectures
# (the check below refuses one without). Run paths of its own into the build Mac's folders go:
# the bundle's libraries are found through the executable's.
copy_library() {
  local real=$1 copy=$2 path
  if [[ $("$LIPO" -archs "$real" | wc -w) -gt 1 ]] && "$LIPO" "$real" -verify_arch arm64; then
    "$LIPO" -thin arm64 "$real" -output "$copy"
  else
    cp -L "$real" "$copy"
  fi
  chmod u+w "$copy"
  "$INSTALL_NAME_TOOL" -id "@rpath/$(basename "$copy")" "$copy"
  while IFS= read -r path; do
    case "$path" in
      @loader_path/* | @executable_path/*) ;;
      *) "$INSTALL_NAME_TOOL" -delete_rpath "$path" "$copy" ;;
    esac
  done < <(load_command_field "$copy" LC_RPATH path)
}

# Where each library copied by this run came from, "<file name> <path>" a line, for the checks'
# messages (macOS's own bash has no associative arrays).
origins=""
origin_of() {
  printf '%s\n' "$origins" | awk -v base="$1" '$1 == base { print substr($0, length(base) + 2) }'
}

# Rewrites file's references to libraries outside the system, copying each such library in
# (once) and treating it the same way. origin_dir: the folder file was copied from.
embed_dependencies() {
  local file=$1 origin_dir=$2 name source base copy real
  while IFS= read -r name; do
    source=$(source_of "$name" "$origin_dir")
    [[ -n "$source" ]] || continue
    if [[ ! -e "$source" ]]; then
      echo "$file loads $name, which is not at $source" >&2
      exit 1
    fi
    base=$(basename "$source")
    "$INSTALL_NAME_TOOL" -change "$name" "@rpath/$base" "$file"
    copy="$frameworks/$base"
    if [[ ! -e "$copy" ]]; then
      real=$(cd "$(dirname "$source")" && pwd -P)/$(basename "$source")
      origins+="$base $real"$'\n'
      copy_library "$real" "$copy"
      embed_dependencies "$copy" "$(dirname "$real")"
      "$CODESIGN" --force --sign - "$copy"
    fi
  done < <(dependencies "$file")
}

embed_dependencies "$executable" "$(dirname "$executable")"
"$CODESIGN" --force --sign - "$executable"

# Every file of the bundle, copied now or by an earlier build: arm64, no newer macOS than the
# bundle's, nothing loaded from outside the system or the bundle.
status=0
refuse() {
  local file=$1 origin
  origin=$(origin_of "$(basename "$file")")
  shift
  echo "$file${origin:+ (from $origin)}: $*" >&2
  status=1
}
for file in "$executable" "$frameworks"/*.dylib; do
  [[ -e "$file" ]] || continue
  archs=$("$LIPO" -archs "$file" | awk '{ $1 = $1; print }')
  [[ "$archs" == arm64 ]] || refuse "$file" "built for $archs, not arm64"
  needs=$(minimum_macos "$file")
  if [[ -z "$needs" ]]; then
    refuse "$file" "records no minimum macOS"
  elif ! version_at_most "$needs" "$minimum"; then
    refuse "$file" "needs macOS $needs, newer than the bundle's minimum, $minimum"
  fi
  while IFS= read -r name; do
    case "$name" in
      /usr/lib/* | /System/*) ;;
      @rpath/*) [[ -e "$frameworks/${name#@rpath/}" ]] || refuse "$file" "loads $name, which the bundle lacks" ;;
      *) refuse "$file" "still loads $name" ;;
    esac
  done < <(dependencies "$file")
done
exit "$status"
