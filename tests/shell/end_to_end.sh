#!/usr/bin/env bash
# The whole typical run on a real X server: Load image, type the picture's path
# into the dialog, Generate code, then compare the real clipboard with the
# expected text byte for byte and close the confirmation with Return.
#
# end_to_end.sh <lcdpage> <picture> <expected text> <screenshot.png>
set -euo pipefail

if [[ -z "${LCDPAGE_E2E_DISPLAY:-}" ]]; then
    exec timeout 120 xvfb-run -a -s "-screen 0 800x600x24" \
        env LCDPAGE_E2E_DISPLAY=1 "$0" "$@"
fi

program=$1
picture=$2
expected=$3
screenshot=$4

fail() {
    echo "end_to_end: $*" >&2
    import -window root "$screenshot" || true
    exit 1
}

# Runs its arguments until they succeed, for at most about ten seconds.
wait_for() {
    local attempt
    for attempt in $(seq 100); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

window_named() {
    xdotool search --onlyvisible --name "^$1\$"
}

window_gone() {
    [[ -z "$(window_named "$1")" ]]
}

focus_is() {
    [[ "$(xdotool getwindowfocus)" == "$1" ]]
}

clipboard_holds_text() {
    [[ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]]
}

unset QT_QPA_PLATFORM
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

wait_for window_named "Bitmap to graphic LCD source code" || fail "the window did not open"
form=$(window_named "Bitmap to graphic LCD source code" | head -1)

# The buttons' centres, in client pixels.
xdotool mousemove --window "$form" 82 148 click 1
wait_for window_named "Open" || fail "the open dialog did not open"
dialog=$(window_named "Open" | head -1)
wait_for focus_is "$dialog" || xdotool windowfocus "$dialog"
xdotool type --delay 2 "$picture"
xdotool key Return
wait_for window_gone "Open" || fail "the open dialog did not accept the file"

# Generate code is enabled only once the picture has loaded after the dialog
# closed; a click before that is lost, so click until the confirmation shows.
title=$(basename "$program")
generated=
for attempt in $(seq 20); do
    xdotool mousemove --window "$form" 82 184 click 1
    if window_named "$title" >/dev/null; then
        generated=yes
        break
    fi
    sleep 0.5
done
[[ -n "$generated" ]] || fail "Generate code showed no confirmation"
wait_for clipboard_holds_text || fail "nothing reached the clipboard"
actual=$(mktemp)
xclip -o -selection clipboard >"$actual"
cmp "$actual" "$expected" || fail "the clipboard differs from $expected"
rm -f "$actual"

box=$(window_named "$title" | head -1)
wait_for focus_is "$box" || xdotool windowfocus "$box"
xdotool key Return
wait_for window_gone "$title" || fail "Return did not close the message"

import -window root "$screenshot"
kill -0 "$pid" || fail "the program ended early"
echo "end_to_end: clipboard matches $expected; screenshot in $screenshot"
