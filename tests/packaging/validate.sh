#!/bin/sh
# validate.sh TOOL ARG...: runs a validator and passes only when it succeeds and reports nothing
# but its success line, so hints and warnings fail too. Skips (exit 77) when TOOL is not installed.
set -u
if ! command -v "$1" >/dev/null 2>&1; then
    echo "$1 is not installed: skipped"
    exit 77
fi
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit 1
if printf '%s\n' "$out" | grep -v -e '^[[:space:]]*$' -e 'Validation was successful' \
    -e '\.metainfo\.xml$' | grep -q .; then
    exit 1
fi
