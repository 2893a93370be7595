# shellcheck shell=bash disable=SC2154,SC2034 # $work is the caller's; its trap reads $server, $manager
# Sourced by the window's tests: an X server of their own and openbox on it. The test
# has set $work, a folder of its own, and fail, which ends it; its EXIT trap kills
# $server and $manager and waits for the server.

# Waits, for at most about twenty seconds (a busy machine), until its arguments succeed.
wait_for() {
    for _ in $(seq 200); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# An X server of its own, on a display number that the server itself finds free as
# it starts: the tests run side by side, and xvfb-run -a can give two of them one
# number. -noreset: when the program is restarted it may be the server's last client,
# and a server that resets then refuses the program's next start for a moment.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        >/dev/null 2>"$work/server.log" &
    server=$!
    wait_for test -s "$work/display" || fail "the X server did not start: $(cat "$work/server.log")"
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
}

# A window manager announces itself on the root window once it manages the screen.
manager_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

start_openbox() {
    openbox --sm-disable >"$work/manager.log" 2>&1 &
    manager=$!
    wait_for manager_running || fail "openbox did not start: $(cat "$work/manager.log")"
}
