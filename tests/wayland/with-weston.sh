#!/bin/sh
# with-weston.sh COMMAND...: runs COMMAND on Qt's Wayland platform, under a headless weston of its
# own, with a socket and a runtime folder of its own. Skips (exit 77) without weston or Qt's
# Wayland platform (qt6-wayland).
set -eu
command -v weston >/dev/null 2>&1 || { echo "weston is not installed: skipped"; exit 77; }
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || true)
[ -e "$plugins/platforms/libqwayland-generic.so" ] ||
    { echo "Qt's Wayland platform (qt6-wayland) is not installed: skipped"; exit 77; }
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
weston --backend=headless-backend.so --socket=kolvex-test --idle-time=0 \
    --width=1280 --height=1024 >"$XDG_RUNTIME_DIR/log" 2>&1 &
compositor=$!
while [ ! -S "$XDG_RUNTIME_DIR/kolvex-test" ]; do
    kill -0 "$compositor" 2>/dev/null || { cat "$XDG_RUNTIME_DIR/log"; exit 1; }
    sleep 0.05
done
env -u DISPLAY WAYLAND_DISPLAY=kolvex-test QT_QPA_PLATFORM=wayland "$@"
