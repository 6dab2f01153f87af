#!/usr/bin/env bash
# The LV2 plug-in in jalv, headless, on a private JACK server with the dummy driver: controls set with -c,
# a test tone played in and the output recorded for a few seconds with Debian's JACK clients. Passes when
# jalv takes every control, runs without errors, the server sees no xruns while recording, and the
# recording has the levels the processor gives the same tone with the same settings offline
# (veltrane-render).
#   lv2_jalv.sh SOURCE_DIR BUILD_DIR VELTRANE_REFERENCE VELTRANE_RENDER
set -u
source_dir="$1" build_dir="$2" reference="$3" render="$4"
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

# jalv reads commands from standard input and quits at its end: give it a pipe that stays open
# (this script holds the other end until it exits).
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
process_input="$work/jalv.in" start_process "$work/jalv.log" jalv -n veltrane-jalv -p "${control_args[@]}" "$uri"
jalv_pid=$last_pid
wait_for_ports veltrane-jalv:audio_in_1 veltrane-jalv:audio_in_2 veltrane-jalv:audio_out_1 veltrane-jalv:audio_out_2 || {
    cat "$work/jalv.log"
    exit 1
}

start_process "$work/player.log" sndfile-jackplay -l 0 "$work/tone.wav"
wait_for_ports jackplay:out_1 jackplay:out_2 || exit 1
jack_connect jackplay:out_1 veltrane-jalv:audio_in_1
jack_connect jackplay:out_2 veltrane-jalv:audio_in_2
sleep 2
before="$(jack_problems)"

jack_capture -d 4 --port veltrane-jalv:audio_out_1 --port veltrane-jalv:audio_out_2 "$work/recorded.wav" \
    >"$work/capture.log" 2>&1 </dev/null
capture_status=$?
after="$(jack_problems)"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

jack_lsp -l >"$work/latency.txt" 2>&1
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited early"
[ "$capture_status" -eq 0 ] || fail "jack_capture exited with status $capture_status: $(cat "$work/capture.log")"
stop_process "$jalv_pid"

echo "--- jalv"
cat "$work/jalv.log"
grep -qiE 'unknown control|error' "$work/jalv.log" && fail "jalv reported errors or ignored a control"
for s in "${settings[@]}"; do
    grep -qE "^(> )?${s%%=*} = " "$work/jalv.log" || fail "jalv did not take the control ${s%%=*}"
done
echo "JACK latency of jalv's ports (jalv's own account; the processor declares $expected_latency samples for these settings):"
grep -A2 '^veltrane-jalv:audio_out_1$' "$work/latency.txt"
[ -n "$before" ] && echo "note: while the clients started, the server reported: $before"
[ "$before" = "$after" ] || fail "the JACK server reported xruns or failed cycles while recording: ${after#"$before"}"

echo "--- recording against the processor's own rendering of the tone"
python3 "$signals" compare "$work/recorded.wav" "$work/expected.wav" --last 2 --tolerance-db 0.1 || fail "recorded levels"

[ "$failures" -eq 0 ] && echo "jalv processed the tone as the processor does" && exit 0
exit 1
