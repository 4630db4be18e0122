#!/bin/sh
# The application on a real desktop, as a new user meets it: a private X
# server (Xvfb, 1600x1000) with the openbox window manager and a private
# session bus, scratch HOME and XDG folders, the desktop entry installed the
# way `make run` installs it, the built program driven with xdotool and
# photographed from the root window. Checks:
#   - the first start shows the main window and the welcome window, both drawn;
#   - a second start without arguments exits 0 within 2 s and brings the
#     (minimised) main window back as the active window; a second start with
#     a link hands the link over; `xdg-open corvinta2://...` reaches the
#     running instance through the installed desktop entry;
#   - every window of the WINDOWS list below opens from the keyboard, is
#     drawn on the screen, and closes again;
#   - quitting ends the process with status 0: Ctrl+Q, File > Quit, and the
#     window's close button; each later start opens the journal again.
# The root-window pictures stay in the output folder (third argument) for a
# reviewer, numbered in the order they were taken.
#
# A missing tool is a failure, never a skip. Nothing sleeps a fixed time:
# every wait polls with a deadline.
#
#   desktop.sh <corvinta2 program> <install-for-user.sh> <output folder> [budget]
#
# budget: the milliseconds a second start may take, 2000 by default; a
# sanitised debug build spends about two seconds loading before main, so its
# test passes a larger one.
#
# ADDING A WINDOW
# Add one line to WINDOWS, in the order the windows should be opened:
#
#   name|keys that open it|title pattern|keys that close it
#
#   name     the picture's name (letters, digits, dashes): NN-<name>.png
#   keys     xdotool key arguments pressed with the main window active, one
#            key chord per word, e.g. "alt+f r" (File menu, then the item
#            whose mnemonic is r) or "ctrl+shift+p"; "click:X,Y" clicks the
#            main window X,Y pixels from its top-left corner (a toolbar item
#            that has no key), e.g. "click:176,44 Return"
#   title    an extended regular expression the new window's title must match
#            (grep -E); empty for any new window (menus and pop-ups have none)
#   close    xdotool key arguments pressed with the new window active, e.g.
#            "Escape" or "alt+F4" (the window manager's close, as the title
#            bar's close button)
#
# The test waits for a window of the program that was not shown before the
# keys, requires its area on the screen to be drawn (more than two colours:
# a black or blank rectangle fails), keeps the picture, closes it and waits
# until it is gone. Keep the main window usable afterwards (close what you
# open), since the next line starts from it.
WINDOWS='
help-menu|alt+h||Escape
file-menu|alt+f||Escape
persons|alt+f Return|^Persons$|alt+F4
preferences|alt+f r|^Preferences$|alt+F4
report|click:1058,50|^Report$|alt+F4
'

set -u
program=$(readlink -f "$1")
installer=$(readlink -f "$2")
output="$3"
budget="${4:-2000}"

began=$(date +%s%N)
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Says what the test does now, with the seconds since it began.
step() { echo "[$((($(date +%s%N) - began) / 1000000)) ms] $*"; }

for tool in Xvfb openbox xdotool xprop dbus-daemon import convert xdg-open xdg-mime \
    update-desktop-database gio; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x "$program" ] || fail "no program at $1"

root=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
    done
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
mkdir -p "$output"
rm -f "$output"/*.png "$output"/*.log

# --- the desktop ----------------------------------------------------------------

mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"
mkdir -m 700 "$root/run"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/Berlin QT_QPA_PLATFORM=xcb
export CORVINTA_RECEIVED_LINKS_FILE="$root/received-links"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
unset WAYLAND_DISPLAY SESSION_MANAGER DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN
# xdg-open hands links to gio (its generic path takes a scheme holding a
# digit for a file name); never a real browser as a fallback.
unset DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export XDG_CURRENT_DESKTOP=GNOME BROWSER=false

# wait_for SECONDS COMMAND...: polls the command every 50 ms until it
# succeeds (0) or the seconds have passed (1).
wait_for() {
    end=$(($(date +%s%N) + $1 * 1000000000))
    shift
    while ! "$@"; do
        [ "$(date +%s%N)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$root/display" \
    >"$output/xvfb.log" 2>&1 &
pids="$pids $!"
has_display() { [ -s "$root/display" ]; }
wait_for 10 has_display || fail "Xvfb did not start"
DISPLAY=":$(cat "$root/display")"
export DISPLAY

openbox >"$output/openbox.log" 2>&1 &
pids="$pids $!"
wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_runs || fail "openbox did not start"

dbus-daemon --session --fork --address="unix:path=$root/bus" --print-pid=3 3>"$root/bus.pid" ||
    fail "the session bus did not start"
pids="$pids $(cat "$root/bus.pid")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/bus"

# The desktop entry, exactly as `make run` installs it.
sh "$installer" "$program" >/dev/null || fail "the desktop entry could not be installed"

# --- helpers --------------------------------------------------------------------

shots=0
# Names the next picture NN-<name>.png.
next_picture() {
    shots=$((shots + 1))
    picture=$(printf '%s/%02d-%s.png' "$output" "$shots" "$1")
}
# Takes the picture of the whole screen as the X server has it (the root
# window's own image; see the note on xwd below).
photograph() { import -window root -screen "$picture" 2>/dev/null; }
shot() {
    next_picture "$1"
    photograph || fail "no picture of the screen"
}
# Note: `xwd -root` is not used. It assembles the root image window by window
# through each window's colormap, and Qt gives every window a colormap of its
# own; a window shown over another one of the program then comes out as a
# black rectangle although the screen shows it drawn (the root window's image,
# which import -screen and QScreen::grabWindow read, has it).

# The visible windows of the running program, one id a line.
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort; }
# The largest visible window of the program: the main window.
main_window() {
    for w in $(windows); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        echo "$((WIDTH * HEIGHT)) $w"
    done | sort -n | tail -1 | cut -d' ' -f2
}
# The number of colours of the window's area in the picture.
colours() {
    eval "$(xdotool getwindowgeometry --shell "$1")" || return 1
    convert "$picture" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format %k info: 2>/dev/null
}
# Whether the window is drawn on the screen now (the picture taken again).
drawn() { photograph && [ "$(colours "$1")" -gt 2 ]; }
# require_drawn WINDOW NAME: the window's area in the picture NN-<name>.png
# has more than two colours (the first paint may take a moment).
require_drawn() {
    next_picture "$2"
    wait_for 10 drawn "$1" ||
        fail "$2: the window's area on the screen is one or two colours ($(colours "$1"))"
}
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
is_gone() { ! windows | grep -qx "$1"; }
app_ended() { ! kill -0 "$app" 2>/dev/null; }
received() { grep -qxF "$1" "$CORVINTA_RECEIVED_LINKS_FILE" 2>/dev/null; }

# Starts the program; waits for its main window (and the welcome window on a
# journal without persons). Sets app and main.
start() {
    "$program" >>"$output/corvinta2.log" 2>&1 &
    app=$!
    pids="$pids $app"
    two_windows() { [ "$(windows | wc -l)" -ge 2 ]; }
    wait_for 40 two_windows || fail "$1: the main and welcome windows did not show"
    main=$(main_window)
}
# Waits for the program to end; fails unless its status is 0.
expect_exit_0() {
    wait_for 30 app_ended || fail "$1: the program did not end"
    wait "$app"
    status=$?
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status"
}
welcome_window() { windows | grep -vx "$main" | head -1; }
close_welcome() {
    welcome=$(welcome_window)
    activate "$welcome"
    xdotool key Escape
    wait_for 10 is_gone "$welcome" || fail "the welcome window did not close"
}

# --- first start ------------------------------------------------------------------

step "first start"
start "first start"
welcome=$(welcome_window)
require_drawn "$welcome" welcome
[ "$(colours "$main")" -gt 2 ] || fail "the main window is not drawn"
close_welcome
activate "$main"
require_drawn "$main" main-window

# A second start, without arguments and with a link, while the first runs.
step "second starts"
xdotool windowminimize --sync "$main"
before=$(date +%s%N)
timeout 10 "$program" >>"$output/corvinta2.log" 2>&1 ||
    fail "a second start without arguments did not exit 0"
elapsed=$((($(date +%s%N) - before) / 1000000))
[ "$elapsed" -le "$budget" ] || fail "a second start took $elapsed ms (at most $budget)"
wait_for 3 is_active "$main" ||
    fail "the main window is not the active window after a second start"
require_drawn "$main" second-start
timeout 10 "$program" "corvinta2://calendar" >>"$output/corvinta2.log" 2>&1 ||
    fail "a second start with a link did not exit 0"
wait_for 10 received "corvinta2://calendar" || fail "the link of a second start did not arrive"
step "xdg-open"
timeout 20 xdg-open "corvinta2://reminders" >>"$output/xdg-open.log" 2>&1 ||
    fail "xdg-open could not open a corvinta2: link"
wait_for 10 received "corvinta2://reminders" || fail "xdg-open did not reach the running instance"
kill -0 "$app" || fail "the first start ended"

# --- the windows ------------------------------------------------------------------

new_window() {
    for w in $(windows); do
        echo "$known" | grep -qx "$w" && continue
        if [ -n "$title" ]; then
            xdotool getwindowname "$w" 2>/dev/null | grep -Eq "$title" || continue
        fi
        opened=$w
        return 0
    done
    return 1
}
# Presses the key chords of a WINDOWS line in order; "click:X,Y" clicks the
# main window at X,Y (pixels from its top-left corner, inside the frame).
press() {
    for chord in $1; do
        case "$chord" in
        click:*)
            xy=${chord#click:}
            before_click=$(windows)
            xdotool mousemove --window "$main" "${xy%,*}" "${xy#*,}" click 1
            # A click that opens a menu: the next chord goes to the menu
            # once it shows.
            menu_shown() { windows | grep -vxF "$before_click" | grep -q .; }
            wait_for 3 menu_shown || true
            ;;
        *) xdotool key --delay 60 "$chord" ;;
        esac
    done
}
while IFS='|' read -r name open title close; do
    [ -n "$name" ] || continue
    step "window $name"
    activate "$main" || fail "$name: the main window cannot be activated"
    known=$(windows)
    opened=""
    press "$open"
    wait_for 10 new_window || fail "$name: no new window after the keys $open"
    require_drawn "$opened" "$name"
    # The new window has the keyboard (a dialog takes the focus, a menu
    # grabs the keyboard), so the keys go to it.
    # shellcheck disable=SC2086
    xdotool key $close
    wait_for 10 is_gone "$opened" || fail "$name: the window did not close after $close"
done <<EOF
$WINDOWS
EOF

# The reminders list of the details tabs: a link shows it, a click in the
# list and Ctrl+F take the keyboard to its search field, a typed search
# rebuilds it, and the window stays drawn (the picture shows the search). The
# list fills the details pane at the window's right edge.
step "reminders search"
timeout 10 "$program" "corvinta2://reminders" >>"$output/corvinta2.log" 2>&1 ||
    fail "a second start with the reminders link did not exit 0"
activate "$main" || fail "reminders: the main window cannot be activated"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH - 170)) $((HEIGHT / 2)) click 1
xdotool key --delay 60 ctrl+f
xdotool type --delay 60 "dentist"
xdotool key Return
require_drawn "$main" reminders-search
xdotool key ctrl+a BackSpace

# The smallest window the desktop allows at 900x600 keeps the month title
# whole (see the picture; the unit tests check the title's room).
step "900x600"
xdotool windowsize --sync "$main" 900 600 2>/dev/null || xdotool windowsize "$main" 900 600
require_drawn "$main" main-window-900x600

# --- quitting -------------------------------------------------------------------------

step "Ctrl+Q"
activate "$main"
xdotool key ctrl+q
expect_exit_0 "Ctrl+Q"

step "start, then File > Quit"
start "second start after Ctrl+Q"
close_welcome
activate "$main"
xdotool key --delay 60 alt+f q
expect_exit_0 "File > Quit"

step "start, then the close button"
start "third start after File > Quit"
# The welcome window asks for the focus when it is first exposed, which can
# come after the main window was activated here; once it is drawn that
# request has been made, so the main window keeps the focus it is given now.
require_drawn "$(welcome_window)" welcome-before-close
activate "$main"
wait_for 3 is_active "$main" || fail "the main window cannot be activated before its close"
shot main-window-with-welcome-before-close
# The window manager's close, as the close button of the title bar.
xdotool key alt+F4
expect_exit_0 "the main window's close button"

echo "Desktop test passed; $shots pictures in $output"
