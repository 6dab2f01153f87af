#!/usr/bin/env bash
# Runs the whole test suite through ctest. Tests that need a display get a private Xvfb server,
# started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT

# A private Xvfb on the first free display number from :90 up (display :0 is left alone: it may be
# the user's own session, and JUCE falls back to it when DISPLAY is unset).
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 2560x1440x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    # Two test runs may race for the same number: the server that owns the display is the one whose
    # pid stands in the lock file, and the other one exits.
    owner="$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null || true)"
    if [ -e "/tmp/.X11-unix/X$n" ] && [ "$owner" = "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        export DISPLAY=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "run-tests: could not start Xvfb" >&2; exit 1; }
echo "run-tests: Xvfb on $DISPLAY"

cd "$build"
ctest --output-on-failure -j "${VELTRANE_TEST_JOBS:-2}" "$@"
