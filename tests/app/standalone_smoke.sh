#!/usr/bin/env bash
# Starts the built standalone application on the test display, waits for its window "Veltrane",
# checks that it keeps running for a few seconds, then closes it.
set -u
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through scripts/run-tests.sh"; exit 1; }

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

"$app" >"$work/app.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name '^Veltrane$' 2>/dev/null | head -n 1)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the application exited before showing its window"; cat "$work/app.log"; exit 1; }
    sleep 0.2
done
[ -n "$window" ] || { echo "no window named Veltrane appeared"; cat "$work/app.log"; exit 1; }
echo "window $window: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"

sleep 3
kill -0 "$pid" 2>/dev/null || { echo "the application died after showing its window"; cat "$work/app.log"; exit 1; }
echo "the application kept running"
exit 0
