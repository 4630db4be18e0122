#!/bin/sh
# The application on a real desktop, as a new user meets it: a private X
# server (Xvfb, 1600x1000) with the openbox window manager and a private
# session bus with a keyring (gnome-keyring's Secret Service), scratch HOME
# and XDG folders, no desktop name (XDG_CURRENT_DESKTOP), the desktop entry
# installed the way `make run` installs it, the built program driven with
# xdotool and photographed from the root window. Checks:
#   - the first start shows the main window and the welcome window, both drawn;
#   - a second start without arguments exits 0 within 2 s and brings the
#     (minimised) main window back as the active window; a second start with
#     a link hands the link over; the README's link command
#     (`gio open corvinta2://...`) reaches the running instance through the
#     installed desktop entry in a session without a desktop name;
#   - every window of the WINDOWS list below opens from the keyboard, is
#     drawn on the screen, and closes again;
#   - quitting ends the process with status 0: Ctrl+Q, File > Quit, and the
#     window's close button; each later start opens the journal again;
#   - then the journeys of a parent, each checked from outside the program
#     (the journal database read with sqlite3, the files written, the
#     pictures): see JOURNEYS below.
# The root-window pictures stay in the output folder (third argument) for a
# reviewer, numbered in the order they were taken.
#
# A missing tool is a failure, never a skip. Nothing sleeps a fixed time:
# every wait polls with a deadline.
#
#   desktop.sh <corvinta2 program> <install-for-user.sh> <output folder> <budget> \
#              <corvinta2-widgets program> <server.env of the test cluster>
#
# budget: the milliseconds a second start may take (2000 for a release
# build; a sanitised debug build spends about two seconds loading before
# main, so its test passes a larger one). server.env: the connection of the
# throwaway PostgreSQL cluster's administrator (tests/platform/cloud/
# pg-cluster.sh start writes it), where the two parents of the sync journey
# get their roles.
#
# JOURNEYS
# Each journey says its name before it starts; a failing step names its
# journey ("FAIL: journey <name>: ...") and leaves the picture of the screen
# as NN-failed-<journey>.png. They share program starts where one follows
# the other:
#   persons      first start on an empty journal -> Set Up Persons: two
#                caregivers and a child with a photo (a PNG chosen in the
#                photo picker)
#   events       a weekly parenting time with a typed place (the place
#                service is a closed local port: the picker says it cannot
#                be reached, a typed coordinate is taken) and a planned
#                expense; the diary, the reminders and the calendar show them
#   documents    the report saved as PDF (qpdf --check, pdfinfo pages) and the
#                spreadsheet saved (a sound zip whose entries carry real dates)
#   calendars    System Calendars... -> Allow -> the calendar of the
#                calendars folder in the sidebar -> an export rule into it
#                -> the exported .ics files in its folder
#   editing      an edit undone (Ctrl+Z) and redone (Ctrl+Shift+Z, Ctrl+Y),
#                saved; DONE on a reminder (a sound); Ctrl+Q ends with status
#                0; the next start has everything
#   link         the README's link command opens the reminders
#   widgets      corvinta2-widgets started twice: one host, each widget once;
#                a third start adds a second reminders widget, which covers
#                neither of the others
#   two-parents  both parents sign in to the test cluster, the first invites,
#                the second accepts and reads the first's events read-only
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
widgets_host=$(readlink -f "${5:-}")
server_env="${6:-}"
cloud_setup="$(dirname "$installer")/../../scripts/cloud-server-setup.sh"

began=$(date +%s%N)
journey=""
fail() {
    if [ -n "$journey" ]; then
        # The screen as the step left it, for the reviewer.
        shots=$((shots + 1))
        import -window root -screen "$(printf '%s/%02d-failed-%s.png' "$output" "$shots" \
            "$journey")" 2>/dev/null
        echo "FAIL: journey $journey: $*" >&2
        # What the screen held, top window last, for a run whose pictures
        # are not kept.
        echo "the windows, bottom to top (the active one: $(xdotool getactivewindow 2>/dev/null)):" >&2
        for w in $(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*#//; s/,/ /g'); do
            echo "  $((w)) '$(xdotool getwindowname "$w" 2>/dev/null)'" \
                "$(xdotool getwindowgeometry "$w" 2>/dev/null | tr -s ' \n' ' ')" >&2
        done
        # And where the program's threads are (a busy or blocked main thread
        # leaves clicks unanswered).
        if [ -n "${app:-}" ] && kill -0 "$app" 2>/dev/null && command -v gdb >/dev/null 2>&1; then
            timeout 60 gdb -p "$app" -batch -ex "thread apply all bt 15" 2>/dev/null |
                grep -E '^(Thread|#)' | cut -c1-160 >&2
        fi
    else
        echo "FAIL: $*" >&2
    fi
    exit 1
}
# Says what the test does now, with the seconds since it began.
step() { echo "[$((($(date +%s%N) - began) / 1000000)) ms] $*"; }

for tool in Xvfb openbox xdotool xprop dbus-daemon dbus-send import convert xdg-mime \
    update-desktop-database gio sqlite3 qpdf pdfinfo unzip plistutil \
    gnome-keyring-daemon psql xwininfo; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing (scripts/install-deps.sh installs it)"
done
# Debian's Python (its standard library only), as the other tests run it.
python=/usr/bin/python3
[ -x "$python" ] || fail "$python is missing (scripts/install-deps.sh installs it)"
[ -x "$program" ] || fail "no program at $1"
[ -x "$widgets_host" ] || fail "no widget host at ${5:-(none given)}"
[ -s "$server_env" ] || fail "no test cluster: ${6:-(none given)} is missing"
[ -x "$cloud_setup" ] || fail "no $cloud_setup"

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
# A plain session: no desktop name, so links go the way the README tells a
# user of a bare window manager; never a real browser as a fallback.
unset DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_CURRENT_DESKTOP
export BROWSER=false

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

# bus_owner_pid NAME: the process that owns the name on the session bus.
bus_owner_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null |
        sed -n 's/.*uint32 //p'
}
# start_keyring: the freedesktop Secret Service of the session (a keyring
# unlocked with a password of its own), where an account's password goes.
start_keyring() {
    printf 'desktop-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize \
        >>"$output/keyring.log" 2>&1 || fail "the keyring did not start"
    keyring_runs() { [ -n "$(bus_owner_pid org.freedesktop.secrets)" ]; }
    wait_for 10 keyring_runs || fail "the keyring did not take its name on the session bus"
    pids="$pids $(bus_owner_pid org.freedesktop.secrets)"
}
start_keyring

# The place search of the location picker asks a closed local port, so it
# cannot reach its service (as offline) and no test reaches the Internet.
mkdir -p "$XDG_CONFIG_HOME/tovquel"
cat >"$XDG_CONFIG_HOME/tovquel/tovquel.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>corvinta.mapsSettings</key>
	<dict>
		<key>GeocoderBaseAddress</key>
		<string>http://127.0.0.1:9</string>
		<key>MapTilesBaseAddress</key>
		<string></string>
	</dict>
</dict>
</plist>
PLIST

# One device calendar in the vdir layout: a folder with its title and one
# event.
calendar_folder="$XDG_DATA_HOME/calendars/family"
mkdir -p "$calendar_folder"
printf 'Family' >"$calendar_folder/displayname"
cat >"$calendar_folder/grandma-birthday.ics" <<'ICS'
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//desktop test//EN
BEGIN:VEVENT
UID:grandma-birthday@desktop-test
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20260110
DTEND;VALUE=DATE:20260111
RRULE:FREQ=YEARLY
SUMMARY:Grandma's birthday
END:VEVENT
END:VCALENDAR
ICS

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
step "gio open"
# The README's link command, exactly.
timeout 20 gio open "corvinta2://reminders" >>"$output/gio-open.log" 2>&1 ||
    fail "gio open could not open a corvinta2: link"
wait_for 10 received "corvinta2://reminders" || fail "gio open did not reach the running instance"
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

# --- the journeys of a parent ---------------------------------------------------------
#
# Positions are pixels from a window's top-left corner inside its frame, as
# the windows come out on this screen (1600x1000, the default font); the
# pictures show where they are.

journal="$XDG_DATA_HOME/tovquel/corvinta2/CoreData.Version1.sqlite"
# db QUERY: one answer of the journal database, as the program left it.
db() { sqlite3 -bail "$journal" "$1" 2>/dev/null; }
# db_is QUERY ANSWER: whether the database answers ANSWER now.
db_is() { [ "$(db "$1")" = "$2" ]; }
# expect_db QUERY ANSWER WHAT: waits until the database answers ANSWER.
expect_db() {
    wait_for 15 db_is "$1" "$2" || fail "$3 (the journal answers '$(db "$1")', not '$2')"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; }
typed() { xdotool type --delay 30 "$1"; }
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
# await_window TITLE WHAT: waits for a window of the program that was not
# among $known and whose title matches TITLE (empty: any); sets opened.
await_window() {
    title="$1"
    opened=""
    wait_for 10 new_window || fail "no window '$1' for $2"
}
# open_window TITLE WHAT ACTION...: runs the action (a click or keys), then
# waits for its new window.
open_window() {
    want="$1" what="$2"
    shift 2
    known=$(windows)
    "$@"
    await_window "$want" "$what"
}
# close_window WINDOW KEYS: presses the keys in the window, waits until it
# is gone.
close_window() {
    activate "$1"
    # shellcheck disable=SC2086
    xdotool key $2
    wait_for 10 is_gone "$1" || fail "the window '$(title_of "$1")' did not close"
}
# click_for_window TITLE WHAT WINDOW X Y [SECONDS [DIAGNOSIS]]: clicks until the window
# TITLE shows (a button may still be disabled while its window gets ready);
# the command DIAGNOSIS says more when it does not.
click_for_window() {
    known=$(windows)
    title="$1"
    opened=""
    end_click=$(($(date +%s%N) + ${6:-20} * 1000000000))
    while :; do
        # A window opened meanwhile may cover it.
        activate "$3"
        click "$3" "$4" "$5"
        wait_for 2 new_window && return 0
        if [ "$(date +%s%N)" -ge "$end_click" ]; then
            [ -z "${7:-}" ] || "$7"
            fail "no window '$1' for $2"
        fi
    done
}
# click_until_gone WINDOW X Y WHAT: clicks until the window closes (its
# button may be enabled only once the keys before have been handled).
click_until_gone() {
    end_click=$(($(date +%s%N) + 20000000000))
    while :; do
        click "$1" "$2" "$3"
        wait_for 2 is_gone "$1" && return 0
        [ "$(date +%s%N)" -lt "$end_click" ] || fail "$4"
    done
}
# window_origin WINDOW: sets X and Y to the screen position of the window's
# top-left corner inside its frame (xdotool's geometry counts the title bar
# twice under openbox; xwininfo's does not).
window_origin() {
    eval "$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left \([XY]\): *\(-*[0-9]*\)$/\1=\2/p')"
}
# box_checked WINDOW X Y: whether the check box at X,Y of the window shows its
# mark on the screen (the picture taken again: a dark mark in a light box).
box_checked() {
    window_origin "$1"
    photograph || return 1
    [ "$(convert "$picture" -crop "8x8+$((X + $2 - 4))+$((Y + $3 - 4))" +repage -colorspace Gray \
        -format '%[fx:mean < 0.9 ? 1 : 0]' info: 2>/dev/null)" = 1 ]
}
# check_box WINDOW X Y NAME: clicks the check box until it shows its mark (a
# click while the window rebuilds its rows is lost); the picture NN-NAME.png.
check_box() {
    next_picture "$4"
    end_click=$(($(date +%s%N) + 20000000000))
    until box_checked "$1" "$2" "$3"; do
        [ "$(date +%s%N)" -lt "$end_click" ] || fail "$4: the check box at $2,$3 does not take its mark"
        activate "$1"
        click "$1" "$2" "$3"
        wait_for 2 box_checked "$1" "$2" "$3" && break
    done
}
# region_signature WINDOW X Y WIDTH HEIGHT: the signature of that part of
# the window as the screen shows it now.
region_signature() {
    window_origin "$1"
    import -window root -screen "$root/region.png" 2>/dev/null &&
        convert "$root/region.png" -crop "${4}x${5}+$((X + $2))+$((Y + $3))" +repage -format '%#' info:
}
region_differs() { [ "$(region_signature "$1" "$2" "$3" "$4" "$5")" != "$6" ]; }
title_is() { [ "$(title_of "$1")" = "$2" ]; }
# The program started on the journal as it is (with persons: no welcome
# window); waits for the main window. Sets app and main.
start_journal() {
    "$program" >>"$output/corvinta2.log" 2>&1 &
    app=$!
    pids="$pids $app"
    has_main() {
        w=$(main_window)
        [ -n "$w" ] && eval "$(xdotool getwindowgeometry --shell "$w")" && [ "$WIDTH" -ge 1000 ]
    }
    wait_for 40 has_main || fail "the main window did not show"
    main=$(main_window)
}
# Add Event in the main window's toolbar (a menu of the event types).
add_event_button() { click "$main" 176 44; }
# new_event ROW TITLE: Add Event, the ROW-th kind of its menu (0: parenting
# time, 2: expense); waits for the editor titled TITLE. Sets editor.
new_event() {
    activate "$main"
    known=$(windows)
    add_event_button
    await_window "" "the Add Event menu"
    menu=$opened
    open_window "^$2\$" "the editor of a new event" click "$menu" 40 $((12 + $1 * 22))
    editor=$opened
    require_drawn "$editor" "editor-$(echo "$2" | tr 'A-Z ' 'a-z-')"
}
save_event() {
    click_until_gone "$editor" 287 18 "the editor '$(title_of "$editor")' did not close on Save"
}

# Persons: first start on an empty journal -> Set Up Persons.
journey=persons
step "journey $journey"
start "$journey"
welcome=$(welcome_window)
require_drawn "$welcome" persons-welcome
activate "$welcome"
open_window '^Persons$' "Set Up Persons" xdotool key Return
persons=$opened
# add_person KIND Y NICK NAME [PHOTO]: the Add button at Y, the editor titled
# KIND filled in, created.
add_person() {
    open_window "^$1\$" "Add $1" click "$persons" 310 "$2"
    person_editor=$opened
    click "$person_editor" 314 33
    xdotool key ctrl+a
    typed "$3"
    xdotool key Tab
    typed "$4"
    if [ -n "${5:-}" ]; then
        # The photo: its menu, Choose File..., the folder, then the file.
        open_window "" "the photo menu" click "$person_editor" 73 74
        open_window '^Open$' "Choose File..." click "$opened" 60 33
        picker=$opened
        typed "$(dirname "$5")"
        xdotool key Return
        require_drawn "$picker" photo-picker
        typed "$(basename "$5")"
        xdotool key Return
        wait_for 10 is_gone "$picker" || fail "the photo picker did not close"
        activate "$person_editor"
    fi
    require_drawn "$person_editor" "person-$3"
    activate "$person_editor"
    xdotool key Return
    wait_for 10 is_gone "$person_editor" || fail "the editor of $3 did not close on Return"
}
photos="$root/photos"
mkdir -p "$photos"
"$python" - "$photos/mia.png" <<'PY' || fail "no photo"
import struct, sys, zlib
# A 64x64 picture of two colours, written without any library.
w = h = 64
rows = b"".join(b"\0" + b"".join(
    (b"\xf0\xc0\x30" if (x - 32) ** 2 + (y - 32) ** 2 > 400 else b"\x20\x60\xd0")
    for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
# The child first: the Add Child button moves down with every caregiver.
add_person Child 58 Mia "Mia Berg" "$photos/mia.png"
add_person Caregiver 18 Anna "Anna Berg"
add_person Caregiver 18 Tom "Tom Berg"
require_drawn "$persons" persons-set-up
expect_db "SELECT group_concat(rawNick || ':' || rawType, ' ') FROM (SELECT * FROM Person ORDER BY rawNick)" \
    "Anna:caregiver Mia:child Tom:caregiver" "the persons were not stored"
mia=$(db "SELECT rawPersonIdentifier FROM Person WHERE rawNick = 'Mia'")
[ "$(stat -c %s "$XDG_DATA_HOME/tovquel/corvinta2/BlobContainers/$mia" 2>/dev/null || echo 0)" -gt 1000 ] ||
    fail "Mia's photo was not stored"
close_window "$persons" alt+F4
if [ -n "$(welcome_window)" ]; then
    close_welcome
fi

# Events: a weekly parenting time picked up at a typed place, a planned expense.
journey=events
step "journey $journey"
new_event 0 "Parenting Time"
click "$editor" 26 429         # Scheduled
click "$editor" 202 627        # Repeat: Frequency
xdotool key --delay 100 Home Return
open_window '^Scheduled Pickup$' "the pickup's Edit" click "$editor" 278 483
place_picker=$opened
typed "Hauptstrasse 1, Berlin"
# The service is out of reach: the picker says so at once, above its list
# (the picture has the words).
note=$(region_signature "$place_picker" 8 40 170 50)
xdotool key Return
wait_for 10 region_differs "$place_picker" 8 40 170 50 "$note" ||
    fail "the place picker says nothing when its service cannot be reached"
require_drawn "$place_picker" place-search-offline
xdotool key ctrl+a
typed "52.52, 13.405"
xdotool key Return
require_drawn "$place_picker" place-typed-coordinate
eval "$(xdotool getwindowgeometry --shell "$place_picker")"
click "$place_picker" $((WIDTH - 51)) $((HEIGHT - 21))     # Select
wait_for 10 is_gone "$place_picker" || fail "Select did not close the place picker"
require_drawn "$editor" parenting-time-filled-in
save_event
expect_db "SELECT count(*) FROM Event WHERE rawType = 'care' AND rawStatus = 'ACT'
           AND rawRecurrenceRule LIKE '%unit=WEK%'
           AND rawPlannedLocationFromEncoded LIKE '%latitude=52%2E52%longitude=13%2E405%'" 1 \
    "the weekly parenting time with its pickup place was not stored"

new_event 2 Expense
xdotool key ctrl+a
typed "School books"
click "$editor" 106 253        # Status: Planned
click "$editor" 188 483        # Schedule: Amount
xdotool key ctrl+a
typed "42.50"
xdotool key Tab
save_event
expect_db "SELECT rawStatus || ' ' || rawPlannedAmount FROM Event WHERE rawTitle = 'School books'" \
    "PLA 42.5" "the planned expense was not stored"

# The diary, the reminders and the calendar show them.
activate "$main"
# The tabs of the details pane (the toolbar's Diary and Reminders buttons fold
# the pane when their tab already shows).
click "$main" 1126 88          # the details pane's Diary tab
require_drawn "$main" diary-and-calendar
click "$main" 1198 88          # the details pane's Reminders tab
require_drawn "$main" reminders-and-calendar
reminders_payload="$XDG_DATA_HOME/tovquel/group.tovquel.widgetkit/reminders.plist"
payload_has() { plistutil -i "$reminders_payload" 2>/dev/null | grep -q "$1"; }
wait_for 15 payload_has "School books" || fail "the reminders do not hold the planned expense"

# Documents: the report saved as PDF, the spreadsheet saved.
journey=documents
step "journey $journey"
documents="$root/documents"
mkdir -p "$documents"
activate "$main"
open_window '^Report$' "the Report button" click "$main" 1058 50
report=$opened
require_drawn "$report" report
# When the report is not ready in time: how far its rendering came.
report_status() {
    "$python" - "$XDG_CONFIG_HOME/tovquel/tovquel.plist" <<'PY' >&2
import datetime, plistlib, sys
settings = plistlib.load(open(sys.argv[1], "rb"))
status = settings.get("tovquel.backgroundServiceStore.renderReportOperationStatus")
status = plistlib.loads(status) if isinstance(status, bytes) else status or {}
print("now:", datetime.datetime.utcnow())
for key in ("lastProgressUpdateDate", "lastCompletionDate"):
    print(f"the report's {key}:", status.get(key, "none"))
PY
}
# The button is enabled once the report is rendered in the background, which
# a loaded machine can take a while to finish.
click_for_window '^Save As$' "Save as PDF" "$report" 1006 37 90 report_status
typed "$documents/report.pdf"
xdotool key Return
wait_for 10 is_gone "$opened" || fail "the save panel of the report did not close"
has_file() { [ -s "$1" ]; }
wait_for 20 has_file "$documents/report.pdf" || fail "no report.pdf"
qpdf --check "$documents/report.pdf" >"$output/report-qpdf.log" 2>&1 ||
    fail "report.pdf is no sound PDF (report-qpdf.log)"
pages=$(pdfinfo "$documents/report.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge 1 ] || fail "report.pdf has no page"
close_window "$report" alt+F4
activate "$main"
open_window '^Save As$' "Export Spreadsheet (Ctrl+E)" xdotool key ctrl+e
typed "$documents/journal.xlsx"
xdotool key Return
wait_for 10 is_gone "$opened" || fail "the save panel of the spreadsheet did not close"
wait_for 20 has_file "$documents/journal.xlsx" || fail "no journal.xlsx"
unzip -tq "$documents/journal.xlsx" >"$output/spreadsheet-unzip.log" 2>&1 ||
    fail "journal.xlsx is no sound zip (spreadsheet-unzip.log)"
"$python" - "$documents/journal.xlsx" >>"$output/spreadsheet-unzip.log" 2>&1 <<'PY' ||
import datetime, sys, zipfile
# Every entry carries the save time (a day either side for the zones).
now = datetime.datetime.now()
for entry in zipfile.ZipFile(sys.argv[1]).infolist():
    try:
        written = datetime.datetime(*entry.date_time)
    except ValueError:
        sys.exit(f"{entry.filename}: no date: {entry.date_time}")
    if abs((written - now).days) > 1:
        sys.exit(f"{entry.filename}: written {written}, saved {now}")
PY
    fail "the spreadsheet's entries carry no real date (spreadsheet-unzip.log)"

# Calendars: the device calendars allowed, shown, and exported into.
journey=calendars
step "journey $journey"
activate "$main"
# The sidebar's System Calendars... (its outline is folded after the persons
# were set up) asks before anything is read.
sidebar=$(region_signature "$main" 0 60 190 80)
open_window "^System Calendars$" "System Calendars..." click "$main" 127 113
question=$opened
require_drawn "$question" calendars-access-question
activate "$question"
xdotool key Return             # Allow
wait_for 10 is_gone "$question" || fail "the access question did not close on Allow"
settings="$XDG_CONFIG_HOME/tovquel/tovquel.plist"
access_is_full() {
    plistutil -i "$settings" 2>/dev/null |
        grep -A1 '<key>tovquel.deviceCalendarAccessStatus</key>' | grep -q '<integer>3</integer>'
}
wait_for 10 access_is_full || fail "Allow was not kept as full access"
# The button gives way to the calendars.
wait_for 10 region_differs "$main" 0 60 190 80 "$sidebar" ||
    fail "the sidebar still offers System Calendars... after Allow"
require_drawn "$main" calendars-in-sidebar
activate "$main"
open_window '^Preferences$' "File > Preferences" xdotool key --delay 80 alt+f r
preferences=$opened
click "$preferences" 248 27    # Calendar Export
eval "$(xdotool getwindowgeometry --shell "$preferences")"
click_for_window '^Rule$' "Add Rule" "$preferences" 58 $((HEIGHT - 32))
rule=$opened
# Calendar: the calendar folder's account, then its calendar.
open_window "" "the rule's calendar menu" click "$rule" 58 172
menu=$opened
xdotool key --delay 150 Down Right Return
wait_for 10 is_gone "$menu" || fail "the rule's calendar menu did not close"
# Caregiver: Anna (of two caregivers none is chosen for the user).
open_window "" "the rule's caregiver list" click "$rule" 179 224
menu=$opened
typed Anna
xdotool key Return
wait_for 10 is_gone "$menu" || fail "the rule's caregiver list did not close"
check_box "$rule" 26 316 export-rule-for-mia   # Beneficiaries: Mia
click_until_gone "$rule" 297 14 "the rule did not close on Save Changes"
exported() { [ "$(grep -l 'Parenting Time' "$calendar_folder"/*.ics 2>/dev/null | wc -l)" -ge 2 ]; }
wait_for 30 exported || fail "no parenting time was exported into $calendar_folder"
grep -q '^URL:corvinta2:' $(grep -l 'Parenting Time' "$calendar_folder"/*.ics | head -1) ||
    fail "an exported event does not link back to the journal"
require_drawn "$preferences" export-rule-saved
close_window "$preferences" alt+F4

# Editing: an edit undone and redone, DONE on a reminder, Ctrl+Q, the next start.
journey=editing
step "journey $journey"
activate "$main"
click "$main" 1198 88          # Reminders (the tab): the planned expense is due today
open_window '^School books$' "a double click on the reminder" \
    xdotool mousemove --window "$main" 1204 177 click --repeat 2 1
editor=$opened
click "$editor" 178 93         # Title
xdotool key ctrl+a
typed "School books and pens"
xdotool key Tab
wait_for 5 title_is "$editor" "School books and pens" || fail "the edit did not reach the editor"
# The Title field itself (not only the window's title) shows each step: its
# picture changes with the undo and again with the redo.
title_field() { region_signature "$editor" 100 84 200 20; }
# undo_redo UNDO REDO: the edit undone with one shortcut, redone with the other.
undo_redo() {
    activate "$editor"
    edited=$(title_field)
    xdotool key "$1"
    wait_for 5 title_is "$editor" "School books" || fail "$1 did not undo the edit"
    wait_for 5 region_differs "$editor" 100 84 200 20 "$edited" ||
        fail "$1 undid the edit, but the Title field still shows it"
    undone=$(title_field)
    xdotool key "$2"
    wait_for 5 title_is "$editor" "School books and pens" || fail "$2 did not redo the edit"
    wait_for 5 region_differs "$editor" 100 84 200 20 "$undone" ||
        fail "$2 redid the edit, but the Title field still shows it undone"
}
undo_redo ctrl+z ctrl+shift+z
undo_redo ctrl+z ctrl+y
require_drawn "$editor" edit-redone
save_event
expect_db "SELECT rawTitle FROM Event WHERE rawType = 'expense'" "School books and pens" \
    "the redone edit was not saved"
# DONE from the reminder's menu marks it actual and plays the done sound.
activate "$main"
open_window "" "the reminder's menu" click "$main" 1204 177 3
xdotool key --delay 100 Down Return
expect_db "SELECT rawStatus FROM Event WHERE rawType = 'expense'" ACT "DONE did not mark the expense"
require_drawn "$main" reminder-done
records=$(db "SELECT count(*) FROM Event")
step "Ctrl+Q after the done sound"
activate "$main"
xdotool key ctrl+q
expect_exit_0 "Ctrl+Q after the done sound"
start_journal
expect_db "SELECT count(*) FROM Person" 3 "the persons are gone after a new start"
expect_db "SELECT count(*) FROM Event" "$records" "the events are not all there after a new start"
require_drawn "$main" next-start-with-everything

# Link: the README's command, in this session without a desktop name, opens
# the reminders in the running program.
journey=link
step "journey $journey"
activate "$main"
click "$main" 1126 88          # the Diary tab, so the link has something to change
: >"$CORVINTA_RECEIVED_LINKS_FILE"
timeout 20 gio open "corvinta2://reminders" >>"$output/gio-open.log" 2>&1 ||
    fail "gio open corvinta2://reminders failed (gio-open.log)"
wait_for 10 received "corvinta2://reminders" || fail "the link did not reach the running program"
require_drawn "$main" reminders-by-link

# Widgets: the host started twice holds each widget once.
journey=widgets
step "journey $journey"
"$widgets_host" --add tovquel.calendar-widget >>"$output/corvinta2-widgets.log" 2>&1 &
host=$!
pids="$pids $host"
host_windows() { xdotool search --onlyvisible --pid "$host" 2>/dev/null | sort; }
host_shows() { [ "$(host_windows | wc -l)" -eq "$1" ]; }
wait_for 20 host_shows 1 || fail "the widget host did not show the calendar widget"
timeout 10 "$widgets_host" --add tovquel.reminders-widget >>"$output/corvinta2-widgets.log" 2>&1 ||
    fail "a second start of the widget host did not hand its widget over and exit 0"
wait_for 20 host_shows 2 || fail "the first host does not show the reminders widget beside the calendar"
# The widgets sit on the desktop: the main window out of their way for the
# picture.
xdotool windowminimize --sync "$main"
for w in $(host_windows); do
    require_drawn "$w" "widget-$(title_of "$w" | tr -c 'A-Za-z0-9\n' '-' | tr 'A-Z' 'a-z')"
done
activate "$main" || fail "the main window cannot be brought back"
[ "$(for w in $(host_windows); do title_of "$w"; done | sort | uniq -d | wc -l)" -eq 0 ] ||
    fail "a widget is shown twice"
# A second reminders widget goes where it covers neither shown widget, on
# the screen.
step "a second reminders widget"
shown=$(host_windows)
timeout 10 "$widgets_host" --add tovquel.reminders-widget >>"$output/corvinta2-widgets.log" 2>&1 ||
    fail "a third start of the widget host did not hand its widget over and exit 0"
wait_for 20 host_shows 3 || fail "the host does not show the second reminders widget"
added=$(host_windows | grep -vxF "$shown")
# widget_rect WINDOW: sets X, Y, W and H to the window's place on the screen
# (xwininfo's, as window_origin reads it).
widget_rect() {
    window_origin "$1"
    eval "$(xwininfo -id "$1" | sed -n 's/^ *Width: *\([0-9]*\)$/W=\1/p; s/^ *Height: *\([0-9]*\)$/H=\1/p')"
}
widget_rect "$added"
ax=$X ay=$Y aw=$W ah=$H
[ "$ax" -ge 0 ] && [ "$ay" -ge 0 ] && [ $((ax + aw)) -le 1600 ] && [ $((ay + ah)) -le 1000 ] ||
    fail "the second reminders widget at $ax,$ay (${aw}x$ah) is not on the screen"
for w in $shown; do
    widget_rect "$w"
    if [ "$ax" -lt $((X + W)) ] && [ "$X" -lt $((ax + aw)) ] &&
        [ "$ay" -lt $((Y + H)) ] && [ "$Y" -lt $((ay + ah)) ]; then
        fail "the second reminders widget at $ax,$ay (${aw}x$ah) covers '$(title_of "$w")' at $X,$Y (${W}x$H)"
    fi
done
xdotool windowminimize --sync "$main"
require_drawn "$added" widget-second-reminders
activate "$main" || fail "the main window cannot be brought back"
kill "$host" 2>/dev/null

# Two parents: both sign in to the test cluster, the first invites the
# second, who accepts and then reads the first's events, read-only.
journey=two-parents
step "journey $journey"
server_port=$(sed -n 's/^PGPORT=//p' "$server_env")
server_database=$(sed -n 's/^PGDATABASE=//p' "$server_env")
first_parent="anna_$$"
second_parent="tom_$$"
# add_parent ROLE PASSWORD: the parent's role on the server, as the README
# has the server's administrator add it.
add_parent() {
    (
        set -a
        # shellcheck disable=SC1090
        . "$server_env"
        set +a
        CORVINTA_PARENT_PASSWORD="$2" "$cloud_setup" add-parent "$server_database" "$1"
    ) >>"$output/cloud-server-setup.log" 2>&1 || fail "the role $1 could not be added"
}
# server_query SQL: one answer of the server, as its administrator sees it.
server_query() {
    (
        set -a
        # shellcheck disable=SC1090
        . "$server_env"
        set +a
        psql -X -q -A -t -d "$server_database" -c "$1"
    ) 2>>"$output/cloud-server-setup.log"
}
add_parent "$first_parent" "first-$$-password"
add_parent "$second_parent" "second-$$-password"
# The start of the Sync pane's status line ("No cloud sync account is set
# up" without an account) as the screen shows it; the account dialog, opened
# over the middle of the window, leaves it uncovered.
sync_status() { region_signature "$1" 10 105 100 25; }
# linked_user ROLE: the program's settings link this device to the role, as
# the pass that found the saved account and turned sync on leaves them.
linked_user() {
    plistutil -i "$XDG_CONFIG_HOME/tovquel/tovquel.plist" 2>/dev/null |
        grep -A1 '<key>LinkedUserName</key>' | grep -qF "<string>$1</string>"
}
# sign_in PREFERENCES ROLE PASSWORD: Sync > Sync Account..., the account
# filled in and saved; then the Sync pane leaves "No cloud sync account is
# set up" for the synchronised state.
sign_in() {
    click "$1" 90 27           # Sync
    click_for_window '^Cloud Account$' "Sync Account..." "$1" 69 87
    account=$opened
    no_account=$(sync_status "$1")
    activate "$account"
    click "$account" 180 22    # Server
    typed 127.0.0.1
    xdotool key Tab ctrl+a
    typed "$server_port"
    xdotool key Tab
    typed "$server_database"
    xdotool key Tab
    typed "$2"
    xdotool key Tab
    typed "$3"
    require_drawn "$account" "account-$2"
    xdotool key Return         # Save
    wait_for 20 is_gone "$account" ||
        fail "the account of $2 was not saved (the dialog stays: see the picture)"
    wait_for 60 linked_user "$2" || fail "no pass signed $2 in after the account was saved"
    activate "$1"
    wait_for 10 region_differs "$1" 10 105 100 25 "$no_account" ||
        fail "the Sync pane of $2 still says that no account is set up"
    shot "sync-pane-$2"
}
activate "$main"
open_window '^Preferences$' "File > Preferences" xdotool key --delay 80 alt+f r
preferences=$opened
sign_in "$preferences" "$first_parent" "first-$$-password"
uploaded() {
    [ "$(server_query "SELECT count(*) FROM cloud.records WHERE owner = '$first_parent'
        AND record_type = 'ContentRecord'")" -ge 3 ]
}
wait_for 60 uploaded || fail "the first parent's journal did not reach the server"
# Share... is there once the journal has synchronised.
click_for_window '^Share Journal$' "Share..." "$preferences" 146 173
share=$opened
click "$share" 95 267          # the other parent's user name
typed "$second_parent"
click "$share" 225 267         # Invite
# The server keeps the invitation (only its code's hash); the dialog shows
# the code, which the parent copies.
invited() {
    [ "$(server_query "SELECT count(*) FROM cloud.invitations WHERE owner = '$first_parent'
        AND participant = '$second_parent' AND used_at IS NULL")" = 1 ]
}
wait_for 20 invited || fail "no invitation on the server after Invite"
require_drawn "$share" invitation
activate "$share"
# The code's field, above the message and the buttons at the dialog's foot.
eval "$(xwininfo -id "$share" | sed -n 's/^ *\(Width\|Height\): *\([0-9]*\)$/\1=\2/p')"
click "$share" $((Width / 2)) $((Height - 90))
xdotool key ctrl+a ctrl+c

# The second parent: a machine of its own (home, folders, session bus and
# keyring), the same screen.
second="$root/second"
mkdir -p "$second/home" "$second/config" "$second/data" "$second/cache"
mkdir -m 700 "$second/run"
first_app=$app first_main=$main first_bus=$DBUS_SESSION_BUS_ADDRESS
export HOME="$second/home" XDG_CONFIG_HOME="$second/config" XDG_DATA_HOME="$second/data"
export XDG_CACHE_HOME="$second/cache" XDG_RUNTIME_DIR="$second/run"
dbus-daemon --session --fork --address="unix:path=$second/bus" --print-pid=3 3>"$second/bus.pid" ||
    fail "the second parent's session bus did not start"
pids="$pids $(cat "$second/bus.pid")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$second/bus"
start_keyring
start "the second parent's first start"
close_welcome
activate "$main"
open_window '^Preferences$' "File > Preferences" xdotool key --delay 80 alt+f r
second_preferences=$opened
sign_in "$second_preferences" "$second_parent" "second-$$-password"
# The account stays reachable once sync is on: Accept Invitation... is in it.
eval "$(xdotool getwindowgeometry --shell "$second_preferences")"
click_for_window '^Cloud Account$' "Cloud Account... once signed in" "$second_preferences" \
    $((WIDTH - 75)) 87
account=$opened
open_window '^Accept Invitation$' "Accept Invitation..." click "$account" 176 162
accept=$opened
activate "$accept"
xdotool key ctrl+v
require_drawn "$accept" invitation-pasted
xdotool key Return
wait_for 30 is_gone "$accept" || fail "the invitation was not accepted (see the picture)"
accepted() {
    [ "$(server_query "SELECT count(*) FROM cloud.invitations WHERE owner = '$first_parent'
        AND participant = '$second_parent' AND used_at IS NOT NULL")" = 1 ]
}
wait_for 20 accepted || fail "the server does not hold the invitation as used"
journal_second="$second/data/tovquel/corvinta2/CoreData.Version1.sqlite"
shared_events() {
    [ "$(sqlite3 -bail "$journal_second" "SELECT count(*) FROM Event
        WHERE rawAccessLevel = 'sharedReadOnly' AND rawTitle = 'Parenting Time'" 2>/dev/null)" -ge 1 ]
}
wait_for 60 shared_events || fail "the first parent's events did not reach the second, read-only"
[ "$(sqlite3 -bail "$journal_second" "SELECT count(*) FROM Event WHERE rawAccessLevel = 'owned'
    AND rawTitle = 'Parenting Time'" 2>/dev/null)" -eq 0 ] ||
    fail "the second parent owns a copy of the first's events"
# Newest first: the account dialog stays open behind the preferences.
for w in $(windows | sort -rn); do
    [ "$w" = "$main" ] || close_window "$w" alt+F4
done
require_drawn "$main" second-parent-reads-the-first
activate "$main"
xdotool key ctrl+q
expect_exit_0 "the second parent's Ctrl+Q"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" DBUS_SESSION_BUS_ADDRESS="$first_bus"
app=$first_app main=$first_main
close_window "$share" Escape
close_window "$preferences" alt+F4
activate "$main"
xdotool key ctrl+q
expect_exit_0 "the first parent's Ctrl+Q"
journey=""

echo "Desktop test passed; $shots pictures in $output"
