#!/usr/bin/env bash
# Draws the application icon with ImageMagick and writes it at every size the
# program and the desktop use. Run from this folder.
set -euo pipefail
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 256x256 xc:none \
  -fill '#0A0A0A' -stroke '#3a362a' -strokewidth 4 -draw 'roundrectangle 8,8 247,247 36,36' \
  -fill '#897F62' -stroke none -draw 'roundrectangle 36,56 219,199 10,10' \
  -fill '#0A0A0A' \
  -draw 'rectangle 50,64 70,80' -draw 'rectangle 86,64 106,80' -draw 'rectangle 122,64 142,80' -draw 'rectangle 158,64 178,80' -draw 'rectangle 194,64 208,80' \
  -draw 'rectangle 50,175 70,191' -draw 'rectangle 86,175 106,191' -draw 'rectangle 122,175 142,191' -draw 'rectangle 158,175 178,191' -draw 'rectangle 194,175 208,191' \
  -fill '#1b1a16' -draw 'rectangle 50,92 206,163' \
  -fill '#E6DDC0' -draw 'polygon 111,103 111,153 153,128' \
  "$master"
for n in 16 32 48 256; do
  mkdir -p icons/hicolor/${n}x${n}/apps
  convert "$master" -filter Lanczos -resize ${n}x${n} -strip PNG32:icons/hicolor/${n}x${n}/apps/tvshelf.png
done
