#!/bin/sh
# user-menus.sh KOLVEX-MENUS: the per-user entries. Added twice, each stands once; the scripts
# pass every name through as its bytes; removed, they are gone and the user's own script and
# custom action are as they were, byte for byte.
set -u
menus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
scripts=$XDG_DATA_HOME/nautilus/scripts
uca=$XDG_CONFIG_HOME/Thunar/uca.xml
mkdir -p "$scripts" "$(dirname "$uca")" "$work/bin"
fail=0
check() { # WHAT: the command's status tells
    what=$1
    shift
    if "$@"; then echo "$what"; else echo "failed: $what"; fail=1; fi
}

# The user's own: a script, a script under one of Kolvex's names, an action.
printf '#!/bin/sh\necho mine\n' >"$scripts/Mine"
printf '#!/bin/sh\necho also mine\n' >"$scripts/Просмотр (Kolvex)"
cat >"$uca" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1234567890-1</unique-id>
	<command>exo-open --launch TerminalEmulator</command>
	<description>Example for a custom action</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
</actions>
XML
cp "$uca" "$work/uca.before"
cp "$scripts/Mine" "$work/mine.before"
cp "$scripts/Просмотр (Kolvex)" "$work/view.before"

"$menus" add && "$menus" add || { echo "kolvex-menus add failed"; exit 1; }
for id in seal open view; do
    check "Thunar: $id once" [ "$(grep -c "<unique-id>org.norvane.Kolvex.$id</unique-id>" "$uca")" -eq 1 ]
done
check "Thunar: the user's action kept" grep -q '<unique-id>1234567890-1</unique-id>' "$uca"
check "Thunar: one list of actions" [ "$(grep -c '<actions>' "$uca")" -eq 1 ]
check "Thunar: %F for sealing" grep -q '<command>kolvex --seal -- %F</command>' "$uca"
check "Nautilus: the scripts, executable" [ -x "$scripts/Закодировать (Kolvex)" \
    -a -x "$scripts/Декодировать (Kolvex)" ]
check "Nautilus: the user's script under Kolvex's name kept" \
    cmp -s "$scripts/Просмотр (Kolvex)" "$work/view.before"
check "Nautilus: nothing else in the folder" \
    [ "$(find "$scripts" -type f | wc -l)" -eq 4 ]

# Started as Nautilus starts a script: the selected names as arguments, relative to the folder.
printf '#!/bin/sh\nprintf "%%s\\0" "$@" >"%s/arguments"\n' "$work" >"$work/bin/kolvex"
chmod +x "$work/bin/kolvex"
mkdir "$work/files"
(cd "$work/files" && PATH="$work/bin:$PATH" "$scripts/Закодировать (Kolvex)" \
    -dash 'a space' 'new
line' "$(printf '\377\376')")
printf '%s\0' --seal -- -dash 'a space' 'new
line' "$(printf '\377\376')" >"$work/expected"
check "Nautilus: the names through as their bytes" cmp -s "$work/arguments" "$work/expected"

"$menus" remove || { echo "kolvex-menus remove failed"; exit 1; }
check "Thunar: the user's actions as they were" cmp -s "$uca" "$work/uca.before"
check "Nautilus: the user's scripts as they were" cmp -s "$scripts/Mine" "$work/mine.before"
check "Nautilus: the user's script under Kolvex's name as it was" \
    cmp -s "$scripts/Просмотр (Kolvex)" "$work/view.before"
check "Nautilus: Kolvex's scripts gone" [ ! -e "$scripts/Закодировать (Kolvex)" \
    -a ! -e "$scripts/Декодировать (Kolvex)" ]

# A user with no actions yet starts from the system's.
rm -f "$uca"
mkdir -p "$work/xdg/Thunar"
cp "$work/uca.before" "$work/xdg/Thunar/uca.xml"
XDG_CONFIG_DIRS="$work/xdg" "$menus" add || { echo "kolvex-menus add failed"; exit 1; }
check "Thunar: a new user's actions start from the system's" \
    grep -q '<unique-id>1234567890-1</unique-id>' "$uca"
exit $fail
