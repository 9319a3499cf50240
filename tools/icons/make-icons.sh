#!/usr/bin/env bash
# Draws every application icon from the one master drawing in this folder and
# writes them to app/icons/. The outputs are committed; run this again only when
# the master changes. Needs librsvg2-bin (rsvg-convert), ImageMagick (convert)
# and icnsutils (png2icns).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
master="$here/icon.svg"
out="$here/../../app/icons"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in rsvg-convert convert png2icns od; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool is missing" >&2; exit 1; }
done

# Render straight from the vector at each size rather than scaling one bitmap:
# a resampling filter rings at the tile's edge and darkens the colours there,
# and the strokes stay crisper at 16 and 32 pixels. rsvg-convert writes no
# timestamps, so the same master always yields byte-identical files.
render() {
  rsvg-convert --width "$1" --height "$1" --format png --output "$2" "$master"
}

for size in 16 32 48 64 128 256 512 1024; do
  render "$size" "$work/$size.png"
done

cp "$work/32.png" "$out/32x32.png"
cp "$work/128.png" "$out/128x128.png"
cp "$work/256.png" "$out/128x128@2x.png"

convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/64.png" \
  "$work/128.png" "$work/256.png" "$out/icon.ico"
png2icns "$out/icon.icns" "$work/16.png" "$work/32.png" "$work/128.png" \
  "$work/256.png" "$work/512.png" "$work/1024.png" >/dev/null

# The program compiles its default window icon in as raw RGBA (non-premultiplied),
# 32 x 32 pixels, row by row from the top: 4096 bytes, sixteen to a line.
convert "$out/32x32.png" -depth 8 rgba:- | od -An -v -tu1 -w16 |
  awk '{ line = ""; for (i = 1; i <= NF; i++) line = line $i ","; print line }' \
    >"$out/default_icon_rgba.inc"

count="$(tr -cd ',' <"$out/default_icon_rgba.inc" | wc -c)"
if [ "$count" -ne 4096 ]; then
  echo "make-icons: expected 4096 values in default_icon_rgba.inc, got $count" >&2
  exit 1
fi
echo "make-icons: wrote $(ls "$out" | tr '\n' ' ')"
