#!/bin/sh
# Starts the program as a new user would (fresh XDG folders, offscreen):
# a second start hands its link over and exits 0 while the first keeps
# running; two starts at the same moment leave exactly one running.
set -u
program="$1"
root=$(mktemp -d)
trap 'kill $(cat "$root"/pids 2>/dev/null) 2>/dev/null; rm -rf "$root"' EXIT
mkdir -m 700 "$root/run"
export XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" HOME="$root" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0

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
timeout 20 "$program" "corvinta2://reminders" || { echo "second start did not exit 0"; exit 1; }
kill -0 $first || { echo "first start ended"; exit 1; }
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
