#!/bin/sh
# mime.sh TREE KOLVEX-CLI: in the tree as the install into its prefix left it, with no database
# made by hand, a sealed report.docx is of Kolvex's type, a plain one is not, and Kolvex opens the
# type. Skips (exit 77) when the desktop's tools are not installed.
set -u
tree=$1
cli=$2
for tool in update-mime-database update-desktop-database xdg-mime mimetype gio; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
share=$tree/usr/share
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { # WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "$1: $3"; else echo "$1: $3, not $2"; fail=1; fi
}
# A desktop session of no particular kind: xdg-mime asks the shared MIME database (through
# mimetype, which lets a magic of priority 80 win over the name).
desktop() {
    env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home" \
        XDG_DATA_DIRS="$share:/usr/share" "$@"
}
[ -f "$share/icons/hicolor/48x48/mimetypes/application-x-kolvex-sealed.png" ] || {
    echo "no icon for the type"; fail=1; }

mkdir "$work/sealed" "$work/plain" "$work/home"
printf 'PK\003\004 a word processor document\n' >"$work/plain/report.docx"
cp "$work/plain/report.docx" "$work/sealed/report.docx"
printf 'password\n' >"$work/password"
"$cli" --password-file "$work/password" seal "$work/sealed/report.docx" || exit 1
cp "$work/sealed/report.docx" "$work/sealed/report"
cp "$work/plain/report.docx" "$work/plain/report"

sealed=application/x-kolvex-sealed
docx=application/vnd.openxmlformats-officedocument.wordprocessingml.document
check "sealed report.docx" $sealed "$(desktop xdg-mime query filetype "$work/sealed/report.docx")"
check "plain report.docx" $docx "$(desktop xdg-mime query filetype "$work/plain/report.docx")"
check "opened by" org.norvane.Kolvex.desktop "$(desktop xdg-mime query default $sealed)"
# GLib takes a name's only match without looking inside; without one it looks at the signature.
type() { desktop gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
check "sealed report (gio)" $sealed "$(type "$work/sealed/report")"
[ "$(type "$work/plain/report")" != $sealed ] || { echo "plain report (gio): $sealed"; fail=1; }
exit $fail
