#!/usr/bin/env bash
# Draws the panel's icon (Ternix32ACPL.ico: 16, 24, 32, 48 and 64 pixels) with ImageMagick:
# a dark blue tile with a light "T" above a short level meter. Run it again after changing
# the drawing and commit the result; the build only reads the .ico.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#1b3a5c' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#e8f1fa' -draw 'rectangle 56,44 200,80' -draw 'rectangle 110,44 146,176' \
  -fill '#4fc3f7' -draw 'rectangle 48,196 80,216' -draw 'rectangle 92,188 124,216' \
  -draw 'rectangle 136,180 168,216' -fill '#ffb74d' -draw 'rectangle 180,170 212,216' \
  "$tmp/master.png"
for s in 16 24 32 48 64; do convert "$tmp/master.png" -resize ${s}x${s} "$tmp/icon_$s.png"; done
convert "$tmp"/icon_16.png "$tmp"/icon_24.png "$tmp"/icon_32.png "$tmp"/icon_48.png "$tmp"/icon_64.png Ternix32ACPL.ico
