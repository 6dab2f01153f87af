#!/usr/bin/env bash
# The standalone window at shapes other than the design's: a window manager may give the window any
# size (a tiling manager, a maximised window on a wide screen, a user who drags only one edge). For a
# few odd shapes (wide, tall, tiny, huge) the window is resized from outside, as a window manager
# does (xdotool windowsize; the private X server has no window manager), and a screenshot must show
# the editor filling the window below the title bar, with the whole design in it: the dynamics
# panel's bottom and right edges where the design puts them at the smaller of the two ratios. Once
# with the framework's "Audio input is muted" notice above the editor (its default) and once without
# it (the setting turned off).
# Usage: standalone_window_shapes.sh APP SCREENSHOT_FOLDER
set -u
app="$1"
shots="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in Xvfb xdotool xwininfo import python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

source "$here/../../scripts/xvfb.sh"
use_private_xvfb "standalone_window_shapes"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$shots"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_app() {
    "$app" >"$work/app.log" 2>&1 &
    pid=$!
    local found=0
    wait_for_window "$pid" Veltrane || found=$?
    [ "$found" != 0 ] || return 0
    [ "$found" = 1 ] && { echo "the application exited before showing its window"; cat "$work/app.log"; exit 1; }
    echo "no window named Veltrane appeared"
    exit 1
}

stop_app() {
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
}

window_size() { xwininfo -id "$window" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}'; }

# Width, height and a name; the X server's screen is 2560 x 1440.
shapes=("1500 600 wide" "900 1000 tall" "560 300 tiny" "2500 1400 huge" "1300 470 near-design" "2000 560 wide-low")

for notice in 1 0; do
    rm -rf "$work/home"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    mkdir -p "$XDG_CONFIG_HOME"
    if [ "$notice" = 0 ]; then
        # The framework's own setting behind the notice: input not muted.
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' \
            >"$XDG_CONFIG_HOME/Veltrane.settings"
        label="without-notice"
    else
        label="with-notice"
    fi

    start_app
    xdotool windowmove "$window" 0 0
    sleep 1.5
    for shape in "${shapes[@]}"; do
        read -r w h name <<<"$shape"
        xdotool windowsize "$window" "$w" "$h"
        sleep 1.5
        size="$(window_size)"
        echo "== $label, $name: asked for ${w}x${h}, the window is $size"
        [ "$size" = "${w}x${h}" ] || fail "$label, $name: the window did not keep the size it was given (${w}x${h}, now $size)"
        import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null || { fail "$label, $name: no screenshot"; continue; }
        import -window "$window" "$shots/window-$label-$name.png" 2>/dev/null
        python3 "$here/window_shape_check.py" "$notice" <"$work/shot.ppm" || fail "$label, $name: see above"
        kill -0 "$pid" 2>/dev/null || { fail "the application died"; cat "$work/app.log"; exit 1; }
    done
    stop_app
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "the whole design showed in every window shape, with and without the notice"
