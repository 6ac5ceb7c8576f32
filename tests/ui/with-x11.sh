#!/bin/sh
# with-x11.sh COMMAND...: runs COMMAND on a virtual X server of its own. The server picks a free
# display itself (-displayfd), so runs in parallel never share one, as xvfb-run -a can.
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
while [ ! -s "$dir/display" ]; do
    kill -0 "$server" 2>/dev/null || { cat "$dir/log"; exit 1; }
    sleep 0.05
done
DISPLAY=:$(cat "$dir/display") "$@"
