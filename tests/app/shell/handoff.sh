#!/bin/sh
# Starts the program as a new user would (fresh XDG folders, offscreen):
# a second start hands its link over and exits 0 while the first keeps
# running and opens the link; a link opened through the desktop (xdg-open,
# with the desktop entry installed in the temporary folders) reaches the
# running instance too; two starts at the same moment leave exactly one
# running. Nothing outside the temporary folders is touched.
set -u
program=$(readlink -f "$1")
desktop_entry="$2"
root=$(mktemp -d)
trap 'kill $(cat "$root"/pids 2>/dev/null) 2>/dev/null; rm -rf "$root"' EXIT
mkdir -m 700 "$root/run"
export XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" HOME="$root" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export CORVINTA_RECEIVED_LINKS_FILE="$root/received"
# xdg-open hands links to gio (its plain path takes a scheme holding a digit
# for a file name); never a real browser as a fallback.
unset DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export XDG_CURRENT_DESKTOP=GNOME BROWSER=false

wait_for_socket() {
    i=0
    while [ ! -S "$XDG_RUNTIME_DIR/corvinta2" ] && [ -z "$(find "$XDG_RUNTIME_DIR" -type s 2>/dev/null)" ]; do
        i=$((i + 1)); [ $i -gt 200 ] && return 1; sleep 0.05
    done
}

"$program" >"$root/first.log" 2>&1 &
first=$!
echo $first >"$root/pids"
wait_for_socket || { echo "first start never listened"; exit 1; }

# Waits until the running instance has recorded the link $1.
wait_for_link() {
    i=0
    while ! grep -qxF "$1" "$CORVINTA_RECEIVED_LINKS_FILE" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 200 ] && return 1; sleep 0.05
    done
}

timeout 20 "$program" "corvinta2://reminders" || { echo "second start did not exit 0"; exit 1; }
wait_for_link "corvinta2://reminders" || { echo "first start did not receive the link"; exit 1; }
kill -0 $first || { echo "first start ended"; exit 1; }

# The desktop's way: the entry and the scheme's default handler live in the
# temporary XDG folders, and the entry's command is found on PATH.
mkdir -p "$root/bin" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
ln -s "$program" "$root/bin/corvinta2"
export PATH="$root/bin:$PATH"
cp "$desktop_entry" "$XDG_DATA_HOME/applications/corvinta2.desktop"
printf '[Default Applications]\nx-scheme-handler/corvinta2=corvinta2.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
update-desktop-database "$XDG_DATA_HOME/applications" 2>/dev/null || true
timeout 20 xdg-open "corvinta2://calendar" || { echo "xdg-open failed"; exit 1; }
wait_for_link "corvinta2://calendar" || { echo "xdg-open did not reach the running instance"; exit 1; }
kill -0 $first || { echo "first start ended after xdg-open"; exit 1; }
kill $first; wait $first 2>/dev/null

rm -rf "$XDG_RUNTIME_DIR"/*
"$program" >/dev/null 2>&1 & a=$!
"$program" >/dev/null 2>&1 & b=$!
echo "$a $b" >"$root/pids"
# The later of the two hands over and ends; wait for that, not a fixed time.
i=0
while :; do
    alive=0
    for p in $a $b; do kill -0 $p 2>/dev/null && alive=$((alive + 1)); done
    [ $alive -le 1 ] && break
    i=$((i + 1)); [ $i -gt 400 ] && break; sleep 0.05
done
[ $alive -eq 1 ] || { echo "$alive instances running, expected 1"; exit 1; }
echo ok
