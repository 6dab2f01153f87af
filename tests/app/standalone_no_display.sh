#!/usr/bin/env bash
# Without a display the standalone application must say so and exit with status 1, not crash or
# keep running headless.
set -u
app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

# JUCE falls back to display :0 when DISPLAY is unset; with a server there this cannot be tested.
if [ -e /tmp/.X11-unix/X0 ] || [ -e /tmp/.X0-lock ]; then
    echo "an X server answers on :0, so the application would find a display: skipped"
    exit 77
fi

env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$app" >"$work/out.log" 2>&1
status=$?
cat "$work/out.log"
[ "$status" -eq 1 ] || { echo "expected exit status 1, got $status"; exit 1; }
grep -q "no display" "$work/out.log" || { echo "no message about the missing display"; exit 1; }
echo "refused cleanly"
