#!/usr/bin/env bash
# The window as a person uses it on a real X server, with the real clipboard. For
# each picture: Load image, type the picture's path into the dialog and press
# Return (from the second picture on, while the completer's list shows), wait until
# the preview shows the picture (it loads in the background), click Generate code
# once, find the information box by what it says, compare the clipboard with the
# expected text byte for byte, close the box, then select the whole view with
# Ctrl+A, copy it with Ctrl+C and compare again (the clipboard and the primary
# selection). A picture that cannot be converted and one that cannot be
# loaded are refused with an error box and leave the clipboard as it was. Then a
# picture named on the command line, and one that cannot be loaded. Every box must
# show over the main window.
#
# With no window manager, or with openbox, which places the windows itself (the
# main window where it likes, the boxes over their owner), moves the keyboard focus
# and puts a frame around every window it manages.
#
# end_to_end.sh <lcdpage> <test data folder> <screenshot.png> [openbox]
set -euo pipefail

if [[ $# -lt 3 || $# -gt 4 || ! -d "$2/window" || "$3" != *.png || "${4:-openbox}" != openbox ]]; then
    echo "usage: end_to_end.sh <lcdpage> <test data folder> <screenshot.png> [openbox]" >&2
    exit 2
fi

if [[ -z "${LCDPAGE_E2E_TIMED:-}" ]]; then
    exec timeout 140 env LCDPAGE_E2E_TIMED=1 "$0" "$@"
fi

program=$1
data=$2/window
screenshot=$3
window_manager=${4:-}
work=$(mktemp -d)
server=
manager=
pid=
# The server is waited for: on its way out it removes its socket, which must not be
# the socket of a server that the next run has started on the same display number.
trap 'kill $pid $manager $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work"' EXIT
# timeout ends the run with SIGTERM: the server and the program go with it.
trap 'exit 1' TERM INT HUP

fail() {
    echo "end_to_end: $*" >&2
    import -window root "$screenshot" || true
    exit 1
}

# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/x_session.sh"
start_x_server
if [[ $window_manager == openbox ]]; then
    start_openbox
fi

# The program's windows on screen, the completer's list among them; under a window
# manager they sit in its frames, so they are found by the process they belong to.
visible_windows() {
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true
}

window_named() {
    xdotool search --onlyvisible --name "^$1\$"
}

window_gone() {
    ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

focus_is() {
    [[ "$(xdotool getwindowfocus)" == "$1" ]]
}

# A window on screen besides the main window and the open dialog: the
# completer's list of matching names.
completer_showing() {
    visible_windows | grep -vx -e "$form" -e "$dialog" | grep -q .
}

only_main_window_visible() {
    [[ "$(visible_windows)" == "$form" ]]
}

# The window that has just appeared over the main window and is owned by it.
box_window() {
    local id
    for id in $(visible_windows); do
        [[ "$id" != "$form" ]] || continue
        if xprop -id "$id" WM_TRANSIENT_FOR | grep -q "# $(printf '0x%x' "$form")\$"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

clipboard_is() {
    xclip -o -selection "$1" >"$work/actual" 2>/dev/null && cmp -s "$work/actual" "$2"
}

# Puts a known text on the clipboard, which only the program can replace.
mark_clipboard() {
    printf 'before\r\n' >"$work/marker"
    xclip -i -selection clipboard <"$work/marker"
    # xclip leaves the text with a child of its own, which owns the clipboard once it runs.
    wait_for clipboard_is clipboard "$work/marker" ||
        fail "the clipboard did not take the marker text"
}

# Whether the box's centre lies inside the main window.
box_over_form() {
    # shellcheck disable=SC2034 # set by the eval, as are the others
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$box")"
    local x=$((X + WIDTH / 2)) y=$((Y + HEIGHT / 2))
    eval "$(xdotool getwindowgeometry --shell "$form")"
    ((x >= X && x < X + WIDTH && y >= Y && y < Y + HEIGHT))
}

# Whether the preview shows the top-left part of picture, as the picture itself is:
# the sign that its load has ended.
preview_shows() {
    local size width height
    size=$(identify -format '%w %h' "$1") || return 1
    read -r width height <<<"$size"
    size=$((width < 105 ? width : 105))x$((height < 105 ? height : 105))
    import -window "$form" -crop "$size+28+20" +repage "$work/preview.png" &&
        convert "$1" -crop "$size+0+0" +repage "$work/expected.png" &&
        compare -metric AE "$work/preview.png" "$work/expected.png" null: 2>/dev/null
}

# The buttons' centres and a point inside the source view, in client pixels.
click_load() { xdotool mousemove --window "$form" 82 148 click 1; }
click_generate() { xdotool mousemove --window "$form" 82 184 click 1; }
click_view() { xdotool mousemove --window "$form" 360 300 click 1; }

# Types path into the open dialog and accepts it with Return, while the completer's
# list shows unless the second argument is "list or not"; nothing of the dialog may
# stay on screen afterwards. The list shows only for a folder that the dialog has
# read before the last key is handled: the first time, on a busy machine, it may not.
load() {
    click_load
    wait_for window_named "Open" || fail "the open dialog did not open"
    dialog=$(window_named "Open" | head -1)
    wait_for focus_is "$dialog" || fail "the open dialog did not take the keyboard"
    xdotool type --delay 5 "$1"
    if [[ "${2:-}" != "list or not" ]]; then
        wait_for completer_showing || fail "the completer's list did not show for $1"
    fi
    xdotool key Return
    wait_for window_gone "$dialog" || fail "the open dialog did not accept $1"
    only_main_window_visible ||
        fail "a window stayed on screen after the dialog closed: $(visible_windows | tr '\n' ' ')"
    wait_for preview_shows "$1" || fail "the preview does not show $1"
}

box_says() {
    local shown
    shown=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
    case $1 in
    exact) grep -qxF -- "$2" <<<"$shown" ;;
    prefix) grep -qF -- "$2" <<<"$shown" && [[ "$(grep -F -- "$2" <<<"$shown")" == "$2"* ]] ;;
    esac && grep -qx "OK" <<<"$shown"
}

# Waits for the box over the main window and checks that it says text (exact) or a
# line that starts with it (prefix), and has an OK button: Ctrl+C in a message box
# copies its caption, text and buttons.
expect_box() {
    wait_for box_window || fail "no message box appeared over the main window (expected \"$2\")"
    box=$(box_window)
    box_over_form || fail "the box \"$2\" is not over the main window: $(xdotool getwindowgeometry "$box")"
    wait_for focus_is "$box" || fail "the message box did not take the keyboard"
    xdotool key ctrl+c
    wait_for box_says "$1" "$2" ||
        fail "the box does not say \"$2\" with an OK button: $(xclip -o -selection clipboard)"
}

close_box() {
    xdotool key Return
    wait_for window_gone "$box" || fail "Return did not close the box"
    only_main_window_visible || fail "a window stayed on screen after the box closed"
}

unset QT_QPA_PLATFORM
"$program" &
pid=$!

wait_for window_named "Bitmap to graphic LCD source code" || fail "the window did not open"
form=$(window_named "Bitmap to graphic LCD source code" | head -1)
dialog=
box=

completer="list or not"
for name in logo column wide pal1; do
    expected=$data/$name.txt
    mark_clipboard
    load "$data/$name.bmp" "$completer"
    completer="list"
    click_generate
    wait_for box_window || fail "$name: Generate code showed no box"
    clipboard_is clipboard "$expected" || fail "$name: the clipboard differs from $expected"
    expect_box exact "Source code has been copied to the clipboard"
    close_box

    mark_clipboard
    click_view
    xdotool key ctrl+a ctrl+c
    wait_for clipboard_is clipboard "$expected" ||
        fail "$name: Ctrl+A, Ctrl+C in the view did not copy $expected"
    clipboard_is primary "$expected" || fail "$name: the primary selection differs from $expected"
done
import -window root "$screenshot"

# A colour picture loads and is refused by Generate code.
mark_clipboard
load "$data/rgb24.bmp"
click_generate
wait_for box_window || fail "rgb24: Generate code showed no box"
clipboard_is clipboard "$work/marker" || fail "a refused picture changed the clipboard"
expect_box exact "Only monochrome images can be processed."
close_box

# A damaged picture is refused as it loads.
head -c 100 "$data/pal1.bmp" >"$work/cut.bmp"
mark_clipboard
click_load
wait_for window_named "Open" || fail "the open dialog did not open"
dialog=$(window_named "Open" | head -1)
wait_for focus_is "$dialog" || fail "the open dialog did not take the keyboard"
xdotool type --delay 5 "$work/cut.bmp"
xdotool key Return
# The dialog is owned by the main window too: until it has gone it would pass for the box.
wait_for window_gone "$dialog" || fail "the open dialog did not accept $work/cut.bmp"
wait_for box_window || fail "cut.bmp: loading showed no box"
clipboard_is clipboard "$work/marker" || fail "a failed load changed the clipboard"
expect_box prefix "$work/cut.bmp: "
close_box

kill -0 "$pid" || fail "the program ended early"

# Starts the program again with its arguments, as a file manager opens a picture with it.
restart() {
    kill "$pid"
    wait "$pid" || true
    wait_for window_gone "$form" || fail "the window outlived its program"
    "$program" "$@" &
    pid=$!
    wait_for window_named "Bitmap to graphic LCD source code" || fail "the window did not open"
    form=$(window_named "Bitmap to graphic LCD source code" | head -1)
}

# A picture named on the command line is loaded as the window opens.
restart "$data/logo.bmp"
wait_for preview_shows "$data/logo.bmp" || fail "the preview does not show logo.bmp given at start"
mark_clipboard
click_generate
wait_for box_window || fail "logo.bmp given at start: Generate code showed no box"
clipboard_is clipboard "$data/logo.txt" || fail "logo.bmp given at start: the clipboard differs"
expect_box exact "Source code has been copied to the clipboard"
close_box

# One that cannot be loaded is reported over the window.
restart "$work/cut.bmp"
expect_box prefix "$work/cut.bmp: "
close_box
kill -0 "$pid" || fail "the program ended after a refused picture given at start"

# Arguments the window does not take are answered on the terminal, with no window.
"$program" --help | grep -qx "Usage: lcdpage \[PICTURE\]" || fail "--help shows no usage"
for answer in --help --version; do
    status=0
    "$program" "$answer" >/dev/full 2>"$work/err" || status=$?
    [[ $status -eq 1 ]] || fail "lcdpage $answer into a full disk: exit status $status, not 1"
    grep -qx "lcdpage: standard output: write failed: .*" "$work/err" ||
        fail "lcdpage $answer into a full disk: no message in $(cat "$work/err")"
done
for wrong in "-x" "a.bmp b.bmp"; do
    status=0
    # shellcheck disable=SC2086
    "$program" $wrong 2>"$work/err" || status=$?
    [[ $status -eq 2 ]] || fail "lcdpage $wrong: exit status $status, not 2"
    grep -q "^Try 'lcdpage --help' for more information.\$" "$work/err" ||
        fail "lcdpage $wrong: no hint in $(cat "$work/err")"
done
echo "end_to_end: every clipboard matched; screenshot in $screenshot"
