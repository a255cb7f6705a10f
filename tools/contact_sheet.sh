#!/usr/bin/env bash
# Puts every generated sprite on one sheet, blown up with hard pixels, to look at the art.
#   tools/contact_sheet.sh BUILD_DIR [OUT_DIR]   -> OUT_DIR/sheet_small.png, sheet_mid.png, sheet_large.png
set -euo pipefail
build=${1:?build dir}
out=${2:-$build/gen}
src=$build/gen/sprites
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
small=() mid=() large=()
for f in "$src"/*.png; do
  name=$(basename "$f" .png)
  w=$(identify -format %w "$f")
  if [ "$w" -gt 60 ]; then
    convert "$f" -filter point -resize 200% "$tmp/$name.png"
    large+=("$tmp/$name.png")
  elif [ "$w" -gt 24 ]; then
    convert "$f" -filter point -resize 400% "$tmp/$name.png"
    mid+=("$tmp/$name.png")
  else
    convert "$f" -filter point -resize 400% "$tmp/$name.png"
    small+=("$tmp/$name.png")
  fi
done
common=(-background '#303040' -fill '#e0e0e0' -pointsize 12 -label '%t')
montage "${common[@]}" "${small[@]}" -tile 12x -geometry '96x96>+8+4' "$out/sheet_small.png"
montage "${common[@]}" "${mid[@]}" -tile 5x -geometry '192x192>+8+4' "$out/sheet_mid.png"
montage "${common[@]}" "${large[@]}" -tile 3x -geometry '+8+4' "$out/sheet_large.png"
echo "$out/sheet_small.png $out/sheet_mid.png $out/sheet_large.png"
