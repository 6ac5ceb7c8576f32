#!/bin/sh
# file-manager.sh TREE: in PCManFM-Qt on a virtual X server with openbox, with the installed
# tree's menus, programs and types, a user seals one file and then three from the context menu,
# typing the password, and opens the three again. The names hold a space, a newline, a leading
# dash and bytes that are not UTF-8. Skips (exit 77) when the file manager or its helpers are not
# installed. The context menus' screenshots are left in the working folder (menu-*.png).
set -u
tree=$1
for tool in pcmanfm-qt xdotool Xvfb openbox dbus-run-session update-mime-database \
    update-desktop-database; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
out=$(pwd)
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
# Ended by ctest's timeout: the X server goes too, and with it every window on it.
trap 'exit 1' INT TERM HUP
share=$tree/usr/share
mkdir -p "$work/home/run" "$work/one" "$work/three"
chmod 700 "$work/home/run"
update-mime-database "$share/mime" >/dev/null 2>&1 || exit 1
update-desktop-database "$share/applications" || exit 1

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xlog" &
server=$!
while [ ! -s "$work/display" ]; do
    kill -0 "$server" 2>/dev/null || { cat "$work/xlog"; exit 1; }
    sleep 0.05
done
export DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_RUNTIME_DIR="$work/home/run"
export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_DATA_DIRS="$share:/usr/share" PATH="$tree/usr/bin:$PATH" LANG=C.UTF-8
unset XDG_CONFIG_DIRS QT_QPA_PLATFORM
dbus-run-session -- sh -c 'openbox & exec pcmanfm-qt --new-window "$1"' sh "$work/one" \
    >"$work/fmlog" 2>&1 &

# Each wait is for an event of the desktop; ctest's timeout ends a test that never sees it.
until manager=$(xdotool search --onlyvisible --class pcmanfm-qt 2>/dev/null | head -n 1) &&
    [ -n "$manager" ]; do sleep 0.2; done
kolvexWindow() {
    until window=$(xdotool search --onlyvisible --name '^Norvane\(R\) Kolvex$' 2>/dev/null |
        head -n 1) && [ -n "$window" ]; do sleep 0.2; done
    xdotool windowactivate --sync "$window"
}
noKolvexWindow() {
    while xdotool search --onlyvisible --name '^Norvane\(R\) Kolvex$' >/dev/null 2>&1; do
        sleep 0.2
    done
}
sealed() { [ "$(head -c 8 "$1")" = "[Kolvex]" ]; }

# FOLDER ENTRY SHOT: selects every file of the folder shown, opens the context menu with the Menu
# key (a right click's menu closes on the release under Xvfb) and chooses the ENTRY-th item. The
# file manager's own items come first (Open, Open With, Cut, Copy, Delete, Rename), then the
# actions by name: «Декодировать (Kolvex)» the 7th, «Закодировать (Kolvex)» the 8th,
# «Просмотр (Kolvex)» the 9th (on one file only).
choose() {
    xdotool windowactivate --sync "$manager"
    xdotool key ctrl+l
    xdotool type --delay 20 "$1"
    xdotool key Return
    # Read again: the file manager may miss a file replaced under a name that is not UTF-8.
    sleep 0.5
    xdotool key F5
    sleep 1
    xdotool key Escape ctrl+a Menu
    sleep 0.5
    i=0
    while [ "$i" -lt "$2" ]; do xdotool key Down; i=$((i + 1)); done
    if command -v import >/dev/null 2>&1; then import -window root "$out/menu-$3.png"; fi
    xdotool key Return
}
password() { xdotool type --delay 20 "$1"; }

fail=0
check() { # WHAT: the command's status tells
    if "$@"; then :; else echo "failed: $*"; fail=1; fi
}

# One file: the main window, its first password box in focus, «Кодировать» the default.
printf 'one plain file\n' >"$work/one/report 1.txt"
choose "$work/one" 8 seal-one
kolvexWindow
password secret
xdotool key Tab
password secret
xdotool key Return
until sealed "$work/one/report 1.txt"; do sleep 0.2; done
xdotool key alt+F4
noKolvexWindow
echo "one file sealed from the menu"

choose "$work/one" 7 open-one
kolvexWindow
password secret
xdotool key Return
while sealed "$work/one/report 1.txt"; do sleep 0.2; done
check [ "$(cat "$work/one/report 1.txt")" = "one plain file" ]
xdotool key alt+F4
noKolvexWindow
echo "one file opened from the menu"

# «Просмотр (Kolvex)», the 9th on a plain file: the viewer alone, titled with the path.
choose "$work/one" 9 view-one
viewer="^Norvane\\(R\\) Kolvex - $work/one/report 1.txt\$"
until window=$(xdotool search --onlyvisible --name "$viewer" 2>/dev/null | head -n 1) &&
    [ -n "$window" ]; do sleep 0.2; done
xdotool windowactivate --sync "$window"
xdotool key Escape
while xdotool search --onlyvisible --name "$viewer" >/dev/null 2>&1; do sleep 0.2; done
echo "one file viewed from the menu"

# Three files: one window for all.
printf 'first\n' >"$work/three/-dash"
printf 'second\n' >"$work/three/new
line"
odd=$(printf '%s/three/\377\376 name' "$work")
printf 'third\n' >"$odd"
choose "$work/three" 8 seal-three
kolvexWindow
password secret
xdotool key Tab
password secret
xdotool key Return
until sealed "$work/three/-dash" && sealed "$work/three/new
line" && sealed "$odd"; do sleep 0.2; done
# The summary is shown with «Закрыть» in focus: Escape closes the window.
until [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Norvane(R) Kolvex" ]; do
    sleep 0.2; done
sleep 0.5
xdotool key Escape
noKolvexWindow
echo "three files sealed from the menu"

choose "$work/three" 7 open-three
kolvexWindow
password secret
xdotool key Return
while sealed "$work/three/-dash" || sealed "$work/three/new
line" || sealed "$odd"; do sleep 0.2; done
check [ "$(cat "$work/three/-dash")" = first ]
check [ "$(cat "$work/three/new
line")" = second ]
check [ "$(cat "$odd")" = third ]
sleep 0.5
xdotool key Escape
noKolvexWindow
echo "three files opened from the menu"
exit $fail
