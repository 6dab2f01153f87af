#!/usr/bin/env bash
# The LV2 plug-in in jalv on a private JACK server with the dummy driver: controls set with -c, a test tone
# played in and the output recorded for a few seconds with Debian's JACK clients. Passes when jalv takes
# every control and runs without errors (with the tone in its key ports too), the JACK latency jalv
# reports for the plug-in is the one the processor declares for those settings, the server sees no
# xruns while recording, and the recording has the levels the processor gives the same tone with the
# same settings offline (veltrane-render). Then
# jalv's console front end, without a display, restores a saved state for the same settings.
#
# jalv runs with its GTK front end (jalv.gtk3) on the test's virtual display, which also opens the plug-in's
# editor in jalv's window: the console front end (jalv) passes parameter changes to a plug-in (as LV2
# patch messages, which is how this plug-in's parameters travel) only while a user interface runs, so
# there -c would print the values without setting them.
#   lv2_jalv.sh SOURCE_DIR BUILD_DIR VELTRANE_REFERENCE VELTRANE_RENDER
set -u
source_dir="$1" build_dir="$2" reference="$3" render="$4"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through scripts/run-tests.sh"; exit 1; }
source "$source_dir/tests/plugins/jack_session.sh"
signals="$source_dir/tests/plugins/signals.py"
uri="https://corvalle.invalid/plugins/veltrane"
rate=48000
settings=(lookahead=10 threshold=-30 makeup=0 crossover=500)

VELTRANE_BUILD_DIR="$build_dir" bash "$source_dir/scripts/install-user.sh" || exit 1
export LV2_PATH="$HOME/.lv2"

python3 "$signals" tone "$work/tone.wav" --rate "$rate" --seconds 1 || exit 1
python3 "$signals" tone "$work/tone8.wav" --rate "$rate" --seconds 8 || exit 1
set_args=()
control_args=()
for s in "${settings[@]}"; do
    set_args+=(--set "$s")
    control_args+=(-c "$s")
done
"$render" "$work/tone8.wav" "$work/expected.wav" --block 4096 "${set_args[@]}" 2>"$work/render.log" || { cat "$work/render.log"; exit 1; }
expected_latency="$("$reference" latency --rate "$rate" "${set_args[@]}")" || exit 1

jack_start "$rate" 4096

start_jack_client "$work/jalv.log" "veltrane-jalv:audio_in_1 veltrane-jalv:audio_in_2 veltrane-jalv:audio_out_1 veltrane-jalv:audio_out_2" \
    env NO_AT_BRIDGE=1 jalv.gtk3 -n veltrane-jalv "${control_args[@]}" "$uri" || exit 1
jalv_pid=$last_pid

start_jack_client "$work/player.log" "jackplay:out_1 jackplay:out_2" sndfile-jackplay -l 0 "$work/tone.wav" || exit 1
jack_retry jack_connect jackplay:out_1 veltrane-jalv:audio_in_1
jack_retry jack_connect jackplay:out_2 veltrane-jalv:audio_in_2
# The tone into the key ports too: with External key off (its default) they change nothing.
jack_retry jack_connect jackplay:out_1 veltrane-jalv:audio_in_3
jack_retry jack_connect jackplay:out_2 veltrane-jalv:audio_in_4
sleep 2
mark_recording_start veltrane-jalv

jack_retry jack_capture -d 4 --port veltrane-jalv:audio_out_1 --port veltrane-jalv:audio_out_2 "$work/recorded.wav" \
    >"$work/capture.log" 2>&1 </dev/null
capture_status=$?

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

jack_retry jack_lsp -l >"$work/latency.txt" 2>&1
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited early"
[ "$capture_status" -eq 0 ] || fail "jack_capture exited with status $capture_status: $(cat "$work/capture.log")"
stop_process "$jalv_pid"

echo "--- jalv"
cat "$work/jalv.log"
grep -qiE 'unknown control|error' "$work/jalv.log" && fail "jalv reported errors or ignored a control"
reported="$(grep -A2 '^veltrane-jalv:audio_out_1$' "$work/latency.txt" | sed -n 's/.*playback latency = \[ *\([0-9]*\) .*/\1/p')"
if [ "$reported" = "$expected_latency" ]; then
    echo "JACK latency of the plug-in in jalv: $reported samples, as the processor declares for ${settings[*]}"
else
    fail "jalv reports a latency of '$reported' samples to JACK, the processor declares $expected_latency for ${settings[*]}"
fi

recording_verdict veltrane-jalv

echo "--- recording against the processor's own rendering of the tone"
python3 "$signals" compare "$work/recorded.wav" "$work/expected.wav" --last 2 --tolerance-db 0.1 || fail "recorded levels"

# A saved state, restored by jalv's console front end without any display: a state directory as LV2 hosts
# save it, holding the processor's own state block for the same settings; the latency jalv then reports
# to JACK shows that the settings arrived.
stop_process "$jack_pid"
mkdir -p "$work/state"
"$reference" state --text --out "$work/state.txt" "${set_args[@]}" || exit 1
cat >"$work/state/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	state:state [
		<$uri:StateString> "$(cat "$work/state.txt")"
	] .
TTL
jack_start "$rate" 4096
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in" # jalv's console quits at the end of its input: keep the pipe open
if process_input="$work/jalv.in" start_jack_client "$work/jalv-console.log" "veltrane-state:audio_out_1" \
    env -u DISPLAY jalv -n veltrane-state -l "$work/state" "$uri"; then
    state_pid=$last_pid
    jack_retry jack_connect veltrane-state:audio_out_1 system:playback_1
    sleep 1
    restored="$(jack_retry jack_lsp -l veltrane-state:audio_out_1 | sed -n 's/.*playback latency = \[ *\([0-9]*\) .*/\1/p')"
    if [ "$restored" = "$expected_latency" ]; then
        echo "console jalv restored the saved state: JACK latency $restored samples"
    else
        fail "console jalv restored a state for ${settings[*]}, but reports a latency of '$restored' samples, not $expected_latency"
    fi
    stop_process "$state_pid"
else
    fail "console jalv did not start with the saved state: $(cat "$work/jalv-console.log")"
fi
grep -qi 'error\|failed' "$work/jalv-console.log" && fail "console jalv: $(cat "$work/jalv-console.log")"

[ "$failures" -eq 0 ] && echo "jalv processed the tone as the processor does and restored its saved state" && exit 0
exit 1
