#!/usr/bin/env bash
# The standalone application with JACK as its audio device, end to end: a private JACK server with the
# dummy driver; the application started with a settings file (in a temporary configuration folder) that
# selects JACK, leaves the input unmuted and holds a state block with the makeup off, so that the
# compressor's level reduction shows; a test tone played into it and its output recorded with Debian's
# JACK clients. Passes when the recording has the levels that the processor gives the same tone with the
# same settings offline (veltrane-render), and the server saw no xruns while it was recording.
#   standalone_jack.sh SOURCE_DIR APPLICATION VELTRANE_REFERENCE VELTRANE_RENDER
set -u
source_dir="$1" app="$2" reference="$3" render="$4"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through scripts/run-tests.sh"; exit 1; }
source "$source_dir/tests/plugins/jack_session.sh"
signals="$source_dir/tests/plugins/signals.py"
rate=48000
period=4096
settings=(makeup=0)

python3 "$signals" tone "$work/tone.wav" --rate "$rate" --seconds 1 || exit 1
python3 "$signals" tone "$work/tone8.wav" --rate "$rate" --seconds 8 || exit 1
set_args=()
for s in "${settings[@]}"; do set_args+=(--set "$s"); done
"$render" "$work/tone8.wav" "$work/expected.wav" --block "$period" "${set_args[@]}" 2>"$work/render.log" || { cat "$work/render.log"; exit 1; }
"$reference" state --text --out "$work/state.txt" "${set_args[@]}" || exit 1

# The wrapper's settings file: the audio device set-up (JACK, its "system" ports), the input not muted,
# and the processor's state block in the framework's text form, as the wrapper itself stores them.
state_text="$(cat "$work/state.txt")"
cat >"$HOME/.config/Veltrane.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$rate" audioDeviceBufferSize="$period"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="$state_text"/>
</PROPERTIES>
SETTINGS

jack_start "$rate" "$period"
start_jack_client "$work/app.log" "Veltrane:in_1 Veltrane:in_2 Veltrane:out_1 Veltrane:out_2" "$app" || {
    echo "the application did not open JACK"
    exit 1
}
app_pid=$last_pid

start_jack_client "$work/player.log" "jackplay:out_1 jackplay:out_2" sndfile-jackplay -l 0 "$work/tone.wav" || exit 1
jack_retry jack_connect jackplay:out_1 Veltrane:in_1
jack_retry jack_connect jackplay:out_2 Veltrane:in_2
sleep 2
mark_recording_start Veltrane

jack_retry jack_capture -d 4 --port Veltrane:out_1 --port Veltrane:out_2 "$work/recorded.wav" >"$work/capture.log" 2>&1 </dev/null
capture_status=$?

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
kill -0 "$app_pid" 2>/dev/null || fail "the application exited: $(cat "$work/app.log")"
[ "$capture_status" -eq 0 ] || fail "jack_capture exited with status $capture_status: $(cat "$work/capture.log")"
recording_verdict Veltrane

echo "--- recording against the processor's own rendering of the tone (settings: ${settings[*]})"
python3 "$signals" compare "$work/recorded.wav" "$work/expected.wav" --last 2 --tolerance-db 0.1 || fail "recorded levels"

[ "$failures" -eq 0 ] && echo "the standalone application processed the tone through JACK" && exit 0
exit 1
