#!/bin/sh
# manpages.sh TREE: the installed man pages as man shows them: the English ones where no language
# is set (LANG unset, an ASCII terminal), the Russian ones in a Russian UTF-8 session; each with no
# warning from troff, and the Russian ones with no English word but names (of the programs, their
# options and commands, keys, signals, variables, files). Skips (exit 77) without man or the
# sources of the Russian locale (Debian: locales), which is made here.
set -u
command -v man >/dev/null 2>&1 || { echo "man is not installed: skipped"; exit 77; }
[ -f /usr/share/i18n/locales/ru_RU ] || { echo "no sources of the ru_RU locale: skipped"; exit 77; }
man=$1/usr/share/man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
localedef -i ru_RU -f UTF-8 "$work/ru_RU.UTF-8" || exit 1
fail=0
# The names a Russian page may hold (programs, options, keys, codes, signals, files), one-letter
# ones (-h, N) aside.
names=" $(echo CR Ctrl DISPLAY End Enter Esc Escape F1 FIFO Home KOLVEX KOLVEX-CLI Kolvex LF MIT NUL \
    Nautilus Norvane PASSWORD SIGHUP SIGTERM Tab Thunar WAYLAND_DISPLAY Windows-1251 add dev docx \
    help kolvex kolvex-cli kolvex-menus open password-fd password-file printf proc recursive remove \
    report seal status sys version view zero) "
# PAGE EXPECTED-FILE [VARIABLE=VALUE...]: the page man finds and shows, into $work/out.
show() {
    page=$1 expected=$2
    shift 2
    found=$(env -i PATH="$PATH" MANPATH="$man" LOCPATH="$work" MANWIDTH=80 "$@" man -w "$page")
    if [ "$found" != "$expected" ]; then
        echo "$page ($*): $found, not $expected"
        fail=1
    fi
    env -i PATH="$PATH" MANPATH="$man" LOCPATH="$work" MANWIDTH=80 "$@" man --warnings=w "$page" \
        >"$work/out" 2>"$work/warnings"
    if [ -s "$work/warnings" ] || ! [ -s "$work/out" ]; then
        echo "$page ($*):"
        cat "$work/warnings"
        fail=1
    fi
}
for page in kolvex kolvex-cli; do
    show $page "$man/man1/$page.1.gz"
    show $page "$man/man1/$page.1.gz" LC_ALL=C.UTF-8
    show $page "$man/ru/man1/$page.1.gz" LC_ALL=ru_RU.UTF-8
    for word in $(grep -o '[A-Za-z][A-Za-z0-9_-]\{1,\}' "$work/out" | sort -u); do
        case $names in
        *" $word "*) ;;
        *) echo "$page (ru): English word \"$word\""; fail=1 ;;
        esac
    done
done
exit $fail
