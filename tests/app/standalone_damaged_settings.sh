#!/usr/bin/env bash
# A damaged settings file must not stop the standalone application from starting. For each kind of
# damage that used to stop it (a filterState whose size is -1: the framework's decoder aborts; a
# document or an audioSetup value nested 200,000 levels deep: the framework's parser overflows its
# stack; a file of 8 MB: read whole into memory) the application must show its window, say once on
# standard error where the damaged file went, keep that file unchanged beside the settings, and write
# fresh settings when it quits. Stale temporary files of interrupted saves (the framework's settings
# temporaries, Veltrane's preset temporaries) are removed, fresh ones and users' files are kept.
# Runs on an X server of its own.
# Usage: standalone_damaged_settings.sh APP
set -u
app="$1"
for tool in Xvfb xdotool python3 cmp; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
work="$(mktemp -d)"
pid=""
xvfb_pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
start_private_xvfb 150 199 || true
[ -n "$xvfb_pid" ] || { echo "could not start Xvfb"; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
config="$XDG_CONFIG_HOME"
settings="$config/Veltrane.settings"
presets="$config/Veltrane/Presets"

fail() { echo "FAIL ($kind): $*"; [ -f "$work/app.log" ] && tail -5 "$work/app.log"; exit 1; }

write_damaged() {
    python3 - "$1" "$settings" <<'PY'
import sys
kind, path = sys.argv[1], sys.argv[2]
head = '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
tail = '</PROPERTIES>\n'
if kind == "minus-one-state":
    text = head + '  <VALUE name="filterState" val="-1.AAAAAAAA"/>\n' + tail
elif kind == "deep-document":
    text = head + "<VALUE>" * 200000 + "</VALUE>" * 200000 + tail
elif kind == "deep-audio-setup":
    text = head + '  <VALUE name="audioSetup" val="' + "&lt;a&gt;" * 200000 + "&lt;/a&gt;" * 200000 + '"/>\n' + tail
elif kind == "huge":
    text = head + '  <VALUE name="padding" val="' + "p" * (8 << 20) + '"/>\n' + tail
open(path, "w").write(text)
PY
}

run_case() {
    kind="$1"
    rm -rf "$config"
    mkdir -p "$config" "$presets/Sub"
    write_damaged "$kind"
    cp "$settings" "$work/original"

    # Leftovers of interrupted saves, and files that only look alike.
    for f in "$config/Veltrane_temp1a2b3c4d.settings" "$config/Veltrane_tempnotes.settings" \
             "$presets/.veltrane-0123456789abcdef.tmp" "$presets/Sub/.veltrane-5f.tmp" "$presets/.veltrane-notes.tmp"; do
        echo partial >"$f"
        touch -d '1 hour ago' "$f"
    done
    echo partial >"$config/Veltrane_temp77.settings"

    "$app" >"$work/app.log" 2>&1 &
    pid=$!
    found=0
    wait_for_window "$pid" Veltrane || found=$?
    [ "$found" != 1 ] || fail "the application exited before showing its window"
    [ "$found" != 2 ] || fail "no window named Veltrane appeared"
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the application died after showing its window"

    aside="$(ls "$config" | grep '^Veltrane\.settings\.damaged-[0-9]\{8\}-[0-9]\{6\}$')"
    [ "$(echo "$aside" | grep -c .)" -eq 1 ] || fail "expected one damaged file beside the settings, found: $(ls "$config")"
    cmp -s "$work/original" "$config/$aside" || fail "the damaged file was not kept unchanged"
    [ "$(grep -c "damaged" "$work/app.log")" -eq 1 ] || fail "expected one message about the damaged file"
    grep -q "moved to $config/$aside" "$work/app.log" || fail "the message does not say where the file went"

    [ ! -e "$config/Veltrane_temp1a2b3c4d.settings" ] || fail "a stale settings temporary was kept"
    [ -e "$config/Veltrane_tempnotes.settings" ] || fail "a user's file was removed"
    [ -e "$config/Veltrane_temp77.settings" ] || fail "a fresh temporary was removed"
    [ ! -e "$presets/.veltrane-0123456789abcdef.tmp" ] && [ ! -e "$presets/Sub/.veltrane-5f.tmp" ] \
        || fail "a stale preset temporary was kept"
    [ -e "$presets/.veltrane-notes.tmp" ] || fail "a user's file in the presets folder was removed"

    kill -TERM "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the application did not quit on SIGTERM"
    wait "$pid"
    pid=""
    grep -q '<VALUE name="filterState" val="[0-9][0-9]*\.' "$settings" || fail "no fresh settings were written"
    echo "$kind: started with defaults, damaged file kept as $aside"
}

for kind in minus-one-state deep-document deep-audio-setup huge; do
    run_case "$kind"
done
echo "every damaged settings file was moved aside"
