#!/bin/sh
# Regenerates the small picture files the unit tests read. Needs ImageMagick 6
# (convert) and python3. Run from this folder.
set -eu

# JPEG: left half red, right half blue, 16 x 8.
convert -size 8x8 xc:red -size 8x8 xc:blue +append -quality 95 rgb.jpg
convert -size 8x8 xc:red -size 8x8 xc:blue +append -quality 95 -interlace Plane progressive.jpg
convert -size 8x8 'xc:gray(128)' -colorspace Gray -type Grayscale grey.jpg
convert -size 8x8 xc:red -colorspace CMYK cmyk.jpg
# Enough compressed data that cutting it loses picture data.
convert -size 64x64 -seed 7 plasma: -quality 90 noisy.jpg
python3 - <<'PY'
data = open('noisy.jpg', 'rb').read()
open('truncated.jpg', 'wb').write(data[:len(data) * 2 // 3])
PY
convert noisy.jpg -interlace Plane noisy-progressive.jpg
python3 - <<'PY'
data = open('noisy-progressive.jpg', 'rb').read()
open('truncated-progressive.jpg', 'wb').write(data[:len(data) * 2 // 3])
PY
rm noisy.jpg noisy-progressive.jpg

# PNG: 3 x 2 with known pixels.
convert -size 1x1 'xc:rgb(10,20,30)' 'xc:rgb(40,50,60)' 'xc:rgb(70,80,90)' +append \
        \( -size 1x1 'xc:rgb(1,2,3)' 'xc:rgb(4,5,6)' 'xc:rgb(7,8,9)' +append \) -append +repage -strip PNG24:rgb.png
convert -size 2x1 'xc:rgba(200,100,50,0.0)' -fill 'rgba(200,100,50,1)' -draw 'point 1,0' -strip PNG32:alpha.png
convert -size 2x2 'xc:#FFFF12340000' -depth 16 -strip PNG48:deep.png
convert -size 2x1 xc:red -fill lime -draw 'point 1,0' -strip PNG8:palette.png
convert -size 2x1 xc:none -fill lime -draw 'point 1,0' -strip PNG8:palette-trns.png
# Grey at 2 bits a sample: 0, 85, 170, 255; and grey with alpha.
convert -size 1x1 xc:black 'xc:gray(85)' 'xc:gray(170)' xc:white +append -strip \
        -define png:color-type=0 -define png:bit-depth=2 grey.png
convert -size 1x1 'xc:graya(77,0.0)' -strip -define png:color-type=4 grey-alpha.png
convert -size 9x9 xc:white -fill 'rgb(0,0,255)' -draw 'point 8,8' -interlace PNG -strip PNG24:interlaced.png
python3 - <<'PY'
data = open('rgb.png', 'rb').read()
open('truncated.png', 'wb').write(data[:len(data) - 30])
PY

# Windows bitmaps and an icon.
convert -size 1x1 'xc:rgb(10,20,30)' 'xc:rgb(40,50,60)' +append \
        \( -size 1x1 'xc:rgb(1,2,3)' 'xc:rgb(4,5,6)' +append \) -append BMP3:rgb.bmp
convert -size 2x1 'xc:rgba(90,80,70,0.0)' -define bmp:format=bmp4 BMP:alpha.bmp
convert -size 16x16 'xc:rgba(0,0,255,0.0)' -fill 'rgb(255,0,0)' -draw 'point 0,0' icon.ico

# Headers that claim 100000 x 100000 pixels.
python3 - <<'PY'
import struct, zlib
data = bytearray(open('rgb.jpg', 'rb').read())
sof = data.index(b'\xff\xc0')
data[sof + 5:sof + 9] = struct.pack('>HH', 65000, 65000)
open('huge.jpg', 'wb').write(data)

data = bytearray(open('rgb.png', 'rb').read())
data[16:24] = struct.pack('>II', 100000, 100000)
data[29:33] = struct.pack('>I', zlib.crc32(bytes(data[12:29])))
open('huge.png', 'wb').write(data)
PY
