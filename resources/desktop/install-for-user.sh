#!/bin/sh
# Installs the program's desktop entry for the user who runs it (no root):
# the entry goes to $XDG_DATA_HOME/applications (~/.local/share/applications)
# with its command pointing at the given program, the desktop's entry cache
# is refreshed, and the entry becomes the handler of "corvinta2:" links, so
# that `gio open corvinta2://...` and a click on a reminder reach the
# program. Safe to run again; `make run` runs it before starting the program.
#
#   install-for-user.sh <path of the corvinta2 program>
set -eu

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <path of the corvinta2 program>" >&2
    exit 2
fi
program=$(readlink -f "$1")
template="$(dirname "$0")/corvinta2.desktop"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$applications/corvinta2.desktop"
mkdir -p "$applications"

# The command as the freedesktop desktop entry format quotes it: in double quotes,
# with ", `, $ and \ escaped by a backslash (and that backslash doubled, as
# every backslash in a value is).
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\\\&/g')
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
        Exec=*) printf 'Exec="%s" %%u\n' "$quoted" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$template" >"$entry.new"
mv "$entry.new" "$entry"

if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$applications" >/dev/null 2>&1 || true
fi
xdg-mime default corvinta2.desktop x-scheme-handler/corvinta2
echo "Installed $entry for corvinta2: links"
