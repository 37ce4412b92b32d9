#!/bin/sh
# Renders the icon's PNG sizes from its SVG source (rsvg-convert, from
# librsvg2-bin). Run after changing vadazored.svg and commit the PNGs.
set -eu
cd "$(dirname "$0")"
for size in 48 128 256; do
  rsvg-convert -w $size -h $size vadazored.svg -o vadazored-$size.png
done
