#!/usr/bin/env bash
# Draws the icon of sealed files once; the SVG and PNGs are committed beside this script. It is
# the program's closed padlock, in the program icon's palette and shapes, on a page with a
# folded corner, so a file manager shows a sealed file as a document and as Kolvex's.
# Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"

cat >sealed.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <path d="M 5.5,1.5 H 20.5 L 27.5,8.5 V 30.5 H 5.5 Z" fill="#f4f6f9" stroke="#6e7a88"/>
  <path d="M 20.5,1.5 V 8.5 H 27.5" fill="#dfe4ea" stroke="#6e7a88" stroke-linejoin="round"/>
  <path d="M 8.5,8 H 18 M 8.5,10.5 H 18" stroke="#aeb8c4"/>
  <path d="M 12.5,18.5 V 15.5 A 4 4 0 0 1 20.5,15.5 V 18.5" fill="none" stroke="#6e7a88" stroke-width="3"/>
  <path d="M 12.5,18.5 V 15.5 A 4 4 0 0 1 20.5,15.5 V 18.5" fill="none" stroke="#aeb8c4" stroke-width="1.5"/>
  <rect x="9.5" y="17.5" width="14" height="10" rx="1.5" fill="#d9a441" stroke="#9c6b22"/>
  <rect x="11" y="19" width="11" height="1.5" fill="#f0cf7a"/>
  <circle cx="16.5" cy="22.5" r="1.5" fill="#101a33"/>
  <rect x="15.75" y="23" width="1.5" height="3" fill="#101a33"/>
</svg>
SVG

mkdir -p hicolor
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" sealed.svg -o "hicolor/${size}x${size}.png"
done
