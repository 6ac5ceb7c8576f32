#!/usr/bin/env bash
# Draws the window pictures and the icons once; the SVGs and PNGs are committed beside this script.
# One motif, a padlock, in one palette: navy, gold, steel. Each drawing is written as SVG, and
# every PNG is rendered from it, so the pictures, the window icon and the icon theme's sizes agree.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"

navy_top='#24375f'
navy_bottom='#101a33'
gold='#d9a441'
gold_light='#f0cf7a'
gold_dark='#9c6b22'
steel='#aeb8c4'
steel_dark='#6e7a88'
keyhole='#101a33'

# shackle LEFT RIGHT TOP LEFT_END RIGHT_END: two legs joined by a half circle over them.
shackle() {
    awk -v l="$1" -v r="$2" -v top="$3" -v le="$4" -v re="$5" \
        'BEGIN { printf "M %g,%g V %g A %g %g 0 0 1 %g,%g V %g", l, le, top, (r - l) / 2, (r - l) / 2, r, top, re }'
}

# padlock WIDTH HEIGHT LIFT: a padlock centred in a panel, as SVG; LIFT raises the shackle.
padlock() {
    local w=$1 h=$2 lift=$3
    local cx=$((w / 2))
    local bl=$((cx - 46)) bt=96 bw=92 bh=76
    local ll=$((cx - 28)) lr=$((cx + 28)) top=$((70 - lift))
    local right_end=$((bt + 4 - lift * 2))
    [ "$lift" -eq 0 ] && right_end=$((bt + 4))
    local path
    path=$(shackle "$ll" "$lr" "$top" "$((bt + 4))" "$right_end")
    cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="$w" height="$h" viewBox="0 0 $w $h">
  <defs>
    <linearGradient id="navy" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="$navy_top"/>
      <stop offset="1" stop-color="$navy_bottom"/>
    </linearGradient>
  </defs>
  <rect width="$w" height="$h" fill="url(#navy)"/>
  <rect x="4.5" y="4.5" width="$((w - 9))" height="$((h - 9))" fill="none" stroke="$gold_dark"/>
  <path d="$path" fill="none" stroke="$steel_dark" stroke-width="15" stroke-linecap="round"/>
  <path d="$path" fill="none" stroke="$steel" stroke-width="9" stroke-linecap="round"/>
  <rect x="$bl" y="$bt" width="$bw" height="$bh" rx="9" fill="$gold" stroke="$gold_dark" stroke-width="2"/>
  <rect x="$((bl + 6))" y="$((bt + 6))" width="$((bw - 12))" height="7" rx="3" fill="$gold_light"/>
  <circle cx="$cx" cy="$((bt + 32))" r="9" fill="$keyhole"/>
  <polygon points="$((cx - 5)),$((bt + 36)) $((cx + 5)),$((bt + 36)) $((cx + 8)),$((bt + 60)) $((cx - 8)),$((bt + 60))" fill="$keyhole"/>
</svg>
EOF
}

# The icon: the closed padlock on a navy tile, drawn on a 32-pixel grid.
icon() {
    cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <rect x="0.5" y="0.5" width="31" height="31" rx="5" fill="$navy_top" stroke="$navy_bottom"/>
  <path d="$(shackle 11.5 21.5 11.5 16.5 16.5)" fill="none" stroke="$steel" stroke-width="3"/>
  <rect x="6.5" y="14.5" width="19" height="13" rx="2" fill="$gold" stroke="$gold_dark"/>
  <rect x="8" y="16" width="16" height="2" fill="$gold_light"/>
  <circle cx="16" cy="20.5" r="2" fill="$keyhole"/>
  <rect x="15" y="21" width="2" height="5" fill="$keyhole"/>
</svg>
EOF
}

# The message boxes' warning: the triangle with the exclamation mark, on a 32-pixel grid, drawn
# at the screen's own pixels (the style has it only as a 32-pixel bitmap).
warning() {
    cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <path d="M 16,2.5 L 30.5,28.5 H 1.5 Z" fill="$gold" stroke="$gold_dark" stroke-linejoin="round"/>
  <path d="M 16,7 L 26.5,26 H 5.5 Z" fill="$gold_light" opacity="0.5"/>
  <rect x="14.5" y="10" width="3" height="11" rx="1.5" fill="$keyhole"/>
  <circle cx="16" cy="24.5" r="1.75" fill="$keyhole"/>
</svg>
EOF
}

padlock 143 191 0 >picture1.svg  # the right picture: closed
padlock 142 191 16 >picture2.svg # the left picture: open
icon >icon.svg
warning >warning.svg

rsvg-convert picture1.svg -o picture1.png
rsvg-convert picture2.svg -o picture2.png
# The window icon: 32 x 32 in 16 colours.
rsvg-convert -w 32 -h 32 icon.svg | convert png:- -colors 16 -strip PNG8:icon.png
# The icon theme's sizes.
mkdir -p hicolor
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" icon.svg | convert png:- -strip "PNG32:hicolor/${size}x${size}.png"
done
