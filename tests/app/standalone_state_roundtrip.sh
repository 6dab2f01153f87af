#!/usr/bin/env bash
# The standalone application keeps the chosen preset and the parameter values between runs, whichever
# way the user quits it. Three runs with HOME pointing at a fresh folder:
#   1. click ">" (Default -> "Factory/01 Dual Soft Compression"), save a screenshot, quit with the
#      window's close button;
#   2. click ">" again (only from the restored preset does it reach "Factory/02 ..."), drag the corner
#      resizer to twice the size, save a screenshot, quit with SIGTERM;
#   3. click "<" (back to "Factory/01 ..."), quit with Ctrl+C (SIGINT).
# After each run the state block in ~/.config/Veltrane.settings must name the preset and hold its values.
# The clicks need a screen of their own: other tests open windows, menus and dialogs on the suite's
# display, and a click must not land on one of them. So this test starts a private Xvfb.
# Usage: standalone_state_roundtrip.sh APP SCREENSHOT_FOLDER
set -u
app="$1"
shots="$2"
for tool in Xvfb xdotool xwininfo import python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

work="$(mktemp -d)"
pid=""
xvfb_pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

# A private X server on the first free display number from :150 up.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
start_private_xvfb 150 199 || true
[ -n "$xvfb_pid" ] || { echo "could not start Xvfb"; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME" "$shots"
settings="$XDG_CONFIG_HOME/Veltrane.settings"

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && tail -5 "$work/app.log"; exit 1; }

# Design-unit positions in the window content (the editor is 1112 x 424 at 1x).
design_w=1112
design_h=424

start_app() {
    "$app" >"$work/app.log" 2>&1 &
    pid=$!
    found=0
    wait_for_window "$pid" Veltrane || found=$?
    [ "$found" != 1 ] || fail "the application exited before showing its window"
    [ "$found" != 2 ] || fail "no window named Veltrane appeared"
    sleep 1.5 # let the first frames paint
    read_geometry
}

# The window's size, and where the editor sits in it: the frame's border is the same on the left,
# the right and the bottom; above the editor are the title bar (and the wrapper's notice bar).
read_geometry() {
    info="$(xwininfo -id "$window")"
    win_w="$(echo "$info" | awk '/^ *Width:/ {print $2}')"
    win_h="$(echo "$info" | awk '/^ *Height:/ {print $2}')"
    editor_scale="${1:-1}"
    border=$(( (win_w - design_w * editor_scale) / 2 ))
    editor_x=$border
    editor_y=$(( win_h - border - design_h * editor_scale ))
    [ "$border" -ge 0 ] && [ "$editor_y" -ge 0 ] || fail "unexpected window size ${win_w}x${win_h}"
}

# Clicks at a point given in design units of the editor.
click_design() {
    local x=$(( editor_x + $1 * editor_scale )) y=$(( editor_y + $2 * editor_scale ))
    xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.6
}

click_next() { click_design 600 35; }     # ">" at (579, 20, 42, 30)
click_previous() { click_design 328 35; } # "<" at (307, 20, 42, 30)

screenshot() {
    import -window "$window" "$shots/$1" 2>/dev/null || fail "could not take the screenshot $1"
    echo "screenshot $shots/$1 (${win_w}x${win_h})"
}

wait_for_exit() {
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; local status=$?; pid=""; [ "$status" -eq 0 ] || fail "$1: exit status $status"; return; }
        sleep 0.1
    done
    fail "$1: the application did not quit"
}

# The state block in the settings file: JUCE's base64 variant ("<size>.<chars>", its own alphabet,
# bits taken from the least significant end), then magic "VC2!", length, XML text.
check_state() {
    local expected_name="$1"; shift
    [ -f "$settings" ] || fail "no settings file after quitting"
    python3 - "$settings" "$expected_name" "$@" <<'PY' || fail "state after '$expected_name'"
import sys, xml.etree.ElementTree as ET
settings, name, checks = sys.argv[1], sys.argv[2], sys.argv[3:]
root = ET.parse(settings).getroot()
encoded = next((v.get("val") for v in root.iter("VALUE") if v.get("name") == "filterState"), None)
if not encoded:
    sys.exit("no filterState in the settings")
size_text, chars = encoded.split(".", 1)
size = int(size_text)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = 0
for i, c in enumerate(chars):
    value |= table.index(c) << (6 * i)
block = (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
if block[:4] != b"VC2!":
    sys.exit("not a state block: %r" % block[:4])
length = int.from_bytes(block[4:8], "little")
state = ET.fromstring(block[8:8 + length].decode("utf-8"))
values = {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}
print("stored preset %r, %d parameters" % (state.get("veltraneCurrentPreset"), len(values)))
if state.get("veltraneCurrentPreset") != name:
    sys.exit("expected the preset %r" % name)
for check in checks:
    key, expected = check.split("=")
    if abs(values.get(key, float("nan")) - float(expected)) > 1e-3:
        sys.exit("%s is %s, expected %s" % (key, values.get(key), expected))
PY
}

factory01=(crossover=85 threshold=-18 ratio=2.2 knee=12 makeup=61 attack=24 release=280 mode=1 clip=1)
factory02=(crossover=150 threshold=-27 ratio=10 knee=0 makeup=84 attack=5.6 release=75 mode=0 stereoLink=0)

# Run 1: ">" and the close button.
start_app
click_next
screenshot window-1x.png
# The close button is the last of the title bar's buttons: 1.2 title bar heights wide, at the top
# right inside the border (the title bar is 26 pixels high).
xdotool mousemove --window "$window" $(( win_w - border - 15 )) $(( border + 13 )) click 1
wait_for_exit "close button"
check_state "Factory/01 Dual Soft Compression" "${factory01[@]}"

# Run 2: the restored preset, ">" from there, the corner resizer, SIGTERM.
start_app
click_next
# To the top-left corner of the screen, so that the window still fits on it at twice the size.
xdotool windowmove "$window" 0 0
sleep 0.5
xdotool mousemove --window "$window" $(( editor_x + design_w - 6 )) $(( editor_y + design_h - 6 )) mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove_relative -- $(( design_w / 4 )) $(( design_h / 4 ))
    sleep 0.2
done
xdotool mouseup 1
sleep 1.5
read_geometry 2
[ "$win_w" -ge $(( 2 * design_w )) ] || fail "the corner resizer did not enlarge the window (${win_w}x${win_h})"
screenshot window-2x.png
kill -TERM "$pid"
wait_for_exit "SIGTERM"
check_state "Factory/02 Dual Gnarly Compression" "${factory02[@]}"

# Run 3: "<" and Ctrl+C.
start_app
click_previous
kill -INT "$pid"
wait_for_exit "SIGINT"
check_state "Factory/01 Dual Soft Compression" "${factory01[@]}"

echo "the preset and the parameter values came back after every way of quitting"
