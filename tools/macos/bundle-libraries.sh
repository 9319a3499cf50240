#!/usr/bin/env bash
# Makes Quorvel.app carry the shared libraries that macOS does not ship (libcurl, OpenSSL,
# ICU, Brotli, as a package manager installs them): each one the program loads from outside
# /usr/lib and /System, and each one those load in turn, is copied into Contents/Frameworks
# and named @rpath/<file> there, and every reference to it is rewritten to that name; the
# executable finds them through its one run path, @executable_path/../Frameworks. Without
# this the bundle runs only on the Mac that built it. Each changed file is signed ad hoc so
# that the bundle runs on Apple silicon as built; sign-and-notarize.sh signs it for shipping.
#
# Usage: tools/macos/bundle-libraries.sh path/to/Quorvel.app
# Runs on macOS (otool, install_name_tool, codesign); the build calls it for every bundle.
set -euo pipefail

if [[ $# -ne 1 || ! -d "$1/Contents/MacOS" ]]; then
  echo "usage: $0 path/to/Quorvel.app" >&2
  exit 2
fi
app=$1
frameworks="$app/Contents/Frameworks"
mkdir -p "$frameworks"

# The install names a Mach-O file loads, one a line, without its own (a library's first entry).
dependencies() {
  local own
  own=$(otool -D "$1" | tail -n +2)
  otool -L "$1" | tail -n +2 | awk '{print $1}' | while IFS= read -r name; do
    [[ "$name" == "$own" ]] || printf '%s\n' "$name"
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
    install_name_tool -change "$name" "@rpath/$base" "$file"
    copy="$frameworks/$base"
    if [[ ! -e "$copy" ]]; then
      real=$(cd "$(dirname "$source")" && pwd -P)/$(basename "$source")
      cp -L "$real" "$copy"
      chmod u+w "$copy"
      install_name_tool -id "@rpath/$base" "$copy"
      embed_dependencies "$copy" "$(dirname "$real")"
      codesign --force --sign - "$copy"
    fi
  done < <(dependencies "$file")
}

executable="$app/Contents/MacOS/quorvel-desktop"
embed_dependencies "$executable" "$(dirname "$executable")"
codesign --force --sign - "$executable"

# Nothing outside the system may be left.
status=0
for file in "$executable" "$frameworks"/*.dylib; do
  [[ -e "$file" ]] || continue
  while IFS= read -r name; do
    case "$name" in
      /usr/lib/* | /System/* | @rpath/*) ;;
      *)
        echo "$file still loads $name" >&2
        status=1
        ;;
    esac
  done < <(dependencies "$file")
done
exit "$status"
