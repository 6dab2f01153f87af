# Sourced by scripts that need an X display of their own.
#
# start_private_xvfb FIRST LAST: starts Xvfb on the first free display number from FIRST to LAST, exports
# DISPLAY and sets $xvfb_pid (empty when no server could be started). Two scripts may race for the same
# number: the server that owns a display is the one whose pid stands in its lock file, and the other one
# exits, so a script only takes a display whose lock names its own server.
start_private_xvfb() {
    local n owner
    xvfb_pid=""
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 2560x1440x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        owner="$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null || true)"
        if [ -e "/tmp/.X11-unix/X$n" ] && [ "$owner" = "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$n"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    return 1
}

# use_private_xvfb NAME: for a script that needs nothing else stopped on exit: a private Xvfb on the first
# free display from :90 up (display :0 is left alone: it may be the user's own session, and JUCE falls
# back to it when DISPLAY is unset), stopped when the script exits; the script ends with an error
# naming NAME when no server could be started.
use_private_xvfb() {
    xvfb_pid=""
    trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
    start_private_xvfb 90 140 || true
    [ -n "$xvfb_pid" ] || { echo "$1: could not start Xvfb" >&2; exit 1; }
}

# wait_for_window PID NAME: waits up to 30 s for a visible window titled NAME (the whole title) of the
# process PID and sets $window to its id. Returns 0 when it appeared, 1 when the process ended first,
# 2 when no such window appeared in time.
wait_for_window() {
    window=""
    for _ in $(seq 1 150); do
        window="$(xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1)"
        [ -n "$window" ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.2
    done
    return 2
}
