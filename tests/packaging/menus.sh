#!/bin/sh
# menus.sh TREE: the file managers' menu files in the installed tree, each with the keys its file
# manager reads: the three entries' names, the types they show on, and a command that starts
# Kolvex with the selected files and the action, the files as field codes and no shell between.
set -u
share=$1/usr/share
fail=0
# FILE GROUP KEY: the key's value in the group, as a key file holds it.
value() {
    awk -v group="[$2]" -v key="$3" '
        /^\[/ { inside = ($0 == group); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}
expect() { # FILE GROUP KEY VALUE
    actual=$(value "$1" "$2" "$3")
    if [ "$actual" != "$4" ]; then
        echo "${1#"$share"/} [$2] $3: «$actual», not «$4»"
        fail=1
    fi
}
# Every line a group, a key, a comment or empty: what a key file reader takes whole.
wellFormed() {
    if grep -v -E -e '^\[[^]]+\]$' -e '^[A-Za-z0-9-]+(\[[A-Za-z_@]+\])?=' -e '^#' -e '^$' "$1"; then
        echo "${1#"$share"/}: lines no key file reader takes"
        fail=1
    fi
}
name() {
    case $1 in seal) echo 'Закодировать (Kolvex)' ;; open) echo 'Декодировать (Kolvex)' ;;
    view) echo 'Просмотр (Kolvex)' ;; esac
}
command() {
    case $1 in view) echo 'kolvex --view -- %f' ;; *) echo "kolvex --$1 -- %F" ;; esac
}

kio=$share/kio/servicemenus
for file in "$kio/org.norvane.Kolvex.desktop" "$kio/org.norvane.Kolvex.seal.desktop"; do
    [ -f "$file" ] || { echo "missing: $file"; fail=1; continue; }
    wellFormed "$file"
    expect "$file" "Desktop Entry" Type Service
    expect "$file" "Desktop Entry" X-KDE-ServiceTypes KonqPopupMenu/Plugin
    expect "$file" "Desktop Entry" MimeType 'all/allfiles;'
done
expect "$kio/org.norvane.Kolvex.seal.desktop" "Desktop Entry" Actions 'seal;'
expect "$kio/org.norvane.Kolvex.seal.desktop" "Desktop Entry" ExcludeServiceTypes \
    'application/x-kolvex-sealed;'
expect "$kio/org.norvane.Kolvex.desktop" "Desktop Entry" Actions 'open;view;'
expect "$kio/org.norvane.Kolvex.desktop" "Desktop Entry" ExcludeServiceTypes ''
for action in seal open view; do
    file=$kio/org.norvane.Kolvex.desktop
    [ "$action" != seal ] || file=$kio/org.norvane.Kolvex.seal.desktop
    expect "$file" "Desktop Action $action" Name "$(name $action)"
    expect "$file" "Desktop Action $action" Icon org.norvane.Kolvex
    expect "$file" "Desktop Action $action" Exec "$(command $action)"

    file=$share/nemo/actions/org.norvane.Kolvex.$action.nemo_action
    [ -f "$file" ] || { echo "missing: $file"; fail=1; continue; }
    wellFormed "$file"
    expect "$file" "Nemo Action" Name "$(name $action)"
    expect "$file" "Nemo Action" Exec "$(command $action)"
    expect "$file" "Nemo Action" Icon-Name org.norvane.Kolvex
    expect "$file" "Nemo Action" Extensions 'nodirs;'
    selection=notnone
    [ "$action" != view ] || selection=s
    expect "$file" "Nemo Action" Selection $selection

    file=$share/file-manager/actions/org.norvane.Kolvex.$action.desktop
    [ -f "$file" ] || { echo "missing: $file"; fail=1; continue; }
    wellFormed "$file"
    expect "$file" "Desktop Entry" Type Action
    expect "$file" "Desktop Entry" Name "$(name $action)"
    expect "$file" "Desktop Entry" Icon org.norvane.Kolvex
    expect "$file" "Desktop Entry" Profiles 'files;'
    expect "$file" "X-Action-Profile files" Exec "$(command $action)"
    types='all/allfiles;'
    [ "$action" != seal ] || types='all/allfiles;!application/x-kolvex-sealed;'
    expect "$file" "X-Action-Profile files" MimeTypes "$types"
    count='>0'
    [ "$action" != view ] || count='=1'
    expect "$file" "X-Action-Profile files" SelectionCount "$count"
done
[ -x "$1/usr/bin/kolvex-menus" ] || { echo "kolvex-menus is not installed"; fail=1; }
# The desktop entry: several files, with its type.
entry=$share/applications/org.norvane.Kolvex.desktop
expect "$entry" "Desktop Entry" Exec 'kolvex -- %F'
expect "$entry" "Desktop Entry" MimeType 'application/x-kolvex-sealed;'
[ $fail -ne 0 ] || echo "every menu file as its file manager reads it"
exit $fail
