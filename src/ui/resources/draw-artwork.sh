#!/usr/bin/env bash
# Draws the window pictures and the icon once; the PNGs are committed beside this script.
# Needs ImageMagick's convert. One motif, a padlock, in one palette: navy, gold, steel.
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

# shackle LEFT RIGHT TOP LEFT_END RIGHT_END: the drawing of a shackle, two legs joined by a half
# circle over them. Drawn as separate round-capped lines: this convert closes a stroked open path.
shackle() {
    awk -v l="$1" -v r="$2" -v top="$3" -v le="$4" -v re="$5" 'BEGIN {
        cx = (l + r) / 2; radius = (r - l) / 2; pi = atan2(0, -1)
        printf "stroke-linecap round line %d,%d %d,%d line %d,%d %d,%d", l, le, l, top, r, top, r, re
        for (a = 180; a < 360; a += 10) {
            printf " line %.1f,%.1f %.1f,%.1f", cx + radius * cos(a * pi / 180), top + radius * sin(a * pi / 180),
                cx + radius * cos((a + 10) * pi / 180), top + radius * sin((a + 10) * pi / 180)
        }
    }'
}

# padlock WIDTH HEIGHT LIFT OUT: a padlock centred in a panel; LIFT raises the shackle, and the
# panel is written to OUT.
padlock() {
    local w=$1 h=$2 lift=$3 out=$4
    local cx=$((w / 2))
    local bl=$((cx - 46)) br=$((cx + 46)) bt=96 bb=172
    local ll=$((cx - 28)) lr=$((cx + 28)) top=$((70 - lift))
    local right_end=$((bt + 4 - lift * 2))
    [ "$lift" -eq 0 ] && right_end=$((bt + 4))
    convert -size "${w}x${h}" "gradient:${navy_top}-${navy_bottom}" \
        -fill none -stroke "$gold_dark" -strokewidth 1 -draw "rectangle 4,4 $((w - 5)),$((h - 5))" \
        -stroke "$steel_dark" -strokewidth 15 -draw "$(shackle "$ll" "$lr" "$top" "$((bt + 4))" "$right_end")" \
        -stroke "$steel" -strokewidth 9 -draw "$(shackle "$ll" "$lr" "$top" "$((bt + 4))" "$right_end")" \
        -stroke "$gold_dark" -strokewidth 2 -fill "$gold" \
        -draw "roundrectangle $bl,$bt $br,$bb 9,9" \
        -stroke none -fill "$gold_light" \
        -draw "roundrectangle $((bl + 6)),$((bt + 6)) $((br - 6)),$((bt + 13)) 3,3" \
        -fill "$keyhole" \
        -draw "circle $cx,$((bt + 32)) $cx,$((bt + 41))" \
        -draw "polygon $((cx - 5)),$((bt + 36)) $((cx + 5)),$((bt + 36)) $((cx + 8)),$((bt + 60)) $((cx - 8)),$((bt + 60))" \
        -strip "$out"
}

padlock 143 191 0 picture1.png  # the right picture: closed
padlock 142 191 16 picture2.png # the left picture: open

# The icon: the closed padlock on a navy tile, reduced to 16 colours.
convert -size 32x32 xc:none \
    -fill "$navy_top" -stroke "$navy_bottom" -strokewidth 1 -draw "roundrectangle 0,0 31,31 5,5" \
    -fill none -stroke "$steel" -strokewidth 3 -draw "$(shackle 11 21 11 16 16)" \
    -stroke "$gold_dark" -strokewidth 1 -fill "$gold" -draw "roundrectangle 6,14 25,27 2,2" \
    -stroke none -fill "$gold_light" -draw "rectangle 8,16 23,17" \
    -fill "$keyhole" -draw "circle 15.5,20 15.5,22" -draw "rectangle 15,21 16,25" \
    -colors 16 -strip PNG8:icon.png
