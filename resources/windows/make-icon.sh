#!/usr/bin/env bash
# Packs the application icon's PNG sizes into tvshelf.ico for the Windows
# program's resources: 16, 32 and 48 pixels as 32-bit bitmaps, 256 stored as
# PNG. Run from this folder after ../make-icons.sh.
set -euo pipefail
icons=../icons/hicolor
convert "$icons/16x16/apps/tvshelf.png" "$icons/32x32/apps/tvshelf.png" "$icons/48x48/apps/tvshelf.png" \
  "$icons/256x256/apps/tvshelf.png" tvshelf.ico
