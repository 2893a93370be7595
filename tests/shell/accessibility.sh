#!/usr/bin/env bash
# The window as a screen reader reads it: on a real X server under openbox, with a
# session bus and the accessibility bus a screen reader turns on. A picture named
# with an emoji is loaded and converted by the keyboard alone, and the view announces
# the new text; the view's accessible text holds the clipboard's text byte for byte;
# the caret and the line read at it follow the keys, and the view tells of the move; two characters selected by
# keys after the first line's "image " are the whole "a", emoji, as the clipboard's
# bytes and as the accessible selection. Then a large picture is given at start and
# the window closed while it loads: the program ends.
#
# accessibility.sh <lcdpage> <test data folder> <screenshot.png>
set -euo pipefail

if [[ $# -ne 3 || ! -d "$2/window" || "$3" != *.png ]]; then
    echo "usage: accessibility.sh <lcdpage> <test data folder> <screenshot.png>" >&2
    exit 2
fi

# A session bus of its own, whose accessibility bus keeps its socket in a runtime folder
# of its own: the tests run side by side.
if [[ -z "${LCDPAGE_A11Y_BUS:-}" ]]; then
    runtime=$(mktemp -d)
    status=0
    timeout 140 env LCDPAGE_A11Y_BUS=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$0" "$@" ||
        status=$?
    rm -rf "$runtime"
    exit $status
fi

program=$1
data=$2/window
screenshot=$3
reader=$(dirname "$0")/read_view.py
work=$(mktemp -d)
server=
manager=
pid=
trap 'kill $pid $manager $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "accessibility: $*" >&2
    import -window root "$screenshot" || true
    exit 1
}

# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/x_session.sh"
start_x_server
start_openbox

# What a screen reader does as it starts: the accessibility bus, told that it is wanted.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"

window_named() {
    xdotool search --onlyvisible --name "^$1\$"
}

window_gone() {
    ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

box_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [[ "$id" != "$form" ]] || continue
        if xprop -id "$id" WM_TRANSIENT_FOR | grep -q "# $(printf '0x%x' "$form")\$"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

start() {
    unset QT_QPA_PLATFORM
    "$program" "$@" &
    pid=$!
    wait_for window_named "Bitmap to graphic LCD source code" || fail "the window did not open"
    form=$(window_named "Bitmap to graphic LCD source code" | head -1)
}

read_view() {
    /usr/bin/python3 "$reader" "$pid" "$@"
}

picture=$work/a😀b.bmp
cp "$data/logo.bmp" "$picture"
sed 's/logo\.bmp/a😀b.bmp/' "$data/logo.txt" >"$work/expected"

# By the keyboard alone, each control named as it gets the focus: Tab to Load image,
# Space, paste the path into the dialog's file name field, Return; Tab to Generate
# code, Space; Return closes the box.
focus_on() {
    local _
    for _ in 1 2 3 4 5; do
        [[ "$(read_view focused)" != "$1" ]] || return 0
        xdotool key Tab
    done
    [[ "$(read_view focused)" == "$1" ]]
}

start
wait_for read_view focused || fail "nothing in the window has the focus: $(read_view focused 2>&1)"
focus_on "push button: Load image" || fail "Tab does not reach Load image: $(read_view focused)"
xdotool key space
wait_for window_named "Open" || fail "Space on Load image did not open the dialog"
wait_for test "$(read_view focused)" == "text: File name:" ||
    fail "the dialog's file name field is not named as it takes the keyboard: $(read_view focused)"
# xdotool cannot type the emoji: the path is pasted, as a person would paste it.
printf '%s' "$picture" | xclip -i -selection clipboard
xdotool key ctrl+v Return
wait_for read_view enabled "Generate code" || fail "the picture typed into the dialog did not load"

read_view announced >"$work/announced" 2>"$work/listening" &
listener=$!
wait_for grep -q listening "$work/listening" || fail "the listener did not start: $(cat "$work/listening")"
focus_on "push button: Generate code" || fail "Tab does not reach Generate code: $(read_view focused)"
xdotool key space
wait_for box_window || fail "Generate code showed no box"
box=$(box_window)
wait_for test "$(xdotool getwindowfocus)" == "$box" || fail "the message box did not take the keyboard"
xdotool key Return
wait_for window_gone "$box" || fail "Return did not close the box"
wait "$listener" || fail "the view announced no new text"
cmp -s "$work/announced" "$work/expected" || fail "the view announced: $(cat "$work/announced")"

read_view text >"$work/text" || fail "the view's text cannot be read"
cmp -s "$work/text" "$work/expected" || fail "the view's accessible text differs: $(cat "$work/text")"
xclip -o -selection clipboard >"$work/clipboard"
cmp -s "$work/clipboard" "$work/expected" || fail "the clipboard differs from the view's text"

# The caret follows the keys, and the line at it is read with its line break.
focus_on "text: Source code" || fail "Tab does not reach the source view: $(read_view focused)"
xdotool key ctrl+Home Down Down Right Right Right
third=$(sed -n 3p "$work/expected")
wait_for test "$(read_view line)" == "3 $third" ||
    fail "the caret is not in the third line's fourth place: $(read_view line)"

# A screen reader hears of the caret's move: End puts it after the third line's text.
read_view caret-moved >"$work/moved" 2>"$work/listening" &
listener=$!
wait_for grep -q listening "$work/listening" || fail "the listener did not start: $(cat "$work/listening")"
xdotool key End
wait "$listener" || fail "the view did not tell of the caret's move"
end_of_third=$(/usr/bin/python3 - "$work/expected" <<'COUNT'
import sys
lines = open(sys.argv[1], encoding="utf-8", newline="").read().split("\r\n")
# In UTF-16 units, as the view counts them: the first line's emoji is two.
print(sum(len(line.encode("utf-16-le")) // 2 + 2 for line in lines[:3]) - 2)
COUNT
)
[[ "$(cat "$work/moved")" == "$end_of_third" ]] ||
    fail "the caret moved to $(cat "$work/moved"), not $end_of_third"

# Whole characters: two to the right of "image " are the letter and the emoji.
xdotool key ctrl+Home
prefix="// LCD data for image "
for _ in $(seq ${#prefix}); do xdotool key Right; done
xdotool key shift+Right shift+Right ctrl+c
printf 'a😀' >"$work/whole"
wait_for cmp -s <(xclip -o -selection clipboard) "$work/whole" ||
    fail "the copy is not the whole characters: $(xclip -o -selection clipboard | od -An -tx1)"
[[ "$(read_view selection)" == "a😀" ]] || fail "the accessible selection is $(read_view selection)"
import -window root "$screenshot"
kill "$pid"
wait "$pid" || true

# Closed while a large picture loads, the program ends: the load does not outlive it.
/usr/bin/python3 - "$work/large.bmp" <<'PICTURE'
import struct, sys
width = height = 16384
stride = width // 8
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 62 + stride * height, 0, 0, 62))
    f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, stride * height, 2835, 2835, 2, 2))
    f.write(b"\0\0\0\0\xff\xff\xff\0")
    f.write(b"\x55" * (stride * height))
PICTURE
start "$work/large.bmp"
xdotool windowactivate --sync "$form" key alt+F4
wait_for window_gone "$form" || fail "Alt+F4 did not close the window"
ended() { ! kill -0 "$pid"; }
wait_for ended || fail "the program outlived its window"
wait "$pid" || fail "the program closed during a load ended with status $?"
pid=
echo "accessibility: the view read, announced and copied whole; screenshot in $screenshot"
