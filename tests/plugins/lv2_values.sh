#!/usr/bin/env bash
# The parameter values an LV2 host learns from the plug-in. The parameters are LV2 patch properties: a
# host asks for them with patch:Get and hears of them through patch:Set on the plug-in's notification
# port. jalv's GTK front end with its generic controls (-g) asks once it runs and, with -d, prints every
# message the plug-in sends to its interface; the values taken from those messages must be the plug-in's
# own, with the types its turtle declares, in four situations:
#   - just instantiated: the defaults;
#   - a saved state restored (jalv -l): the state's settings;
#   - a preset loaded (jalv -p, a preset bundle in the user's LV2 folder): the preset's settings;
#   - a preset of the plug-in's own bundle loaded (jalv -p): the built-in preset's values, and after it
#     "Default" the defaults again;
#   - a saved state whose StateString is no state block ("-1.", which made the framework's decoder
#     allocate (size_t) -1 bytes and abort the host; or junk of a plausible size): jalv keeps running,
#     and the plug-in keeps its defaults.
# Runs on a private JACK server with the dummy driver, on the test's virtual display.
#   lv2_values.sh SOURCE_DIR BUILD_DIR VELTRANE_REFERENCE
set -u
source_dir="$1" build_dir="$2" reference="$3"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through scripts/run-tests.sh"; exit 1; }
source "$source_dir/tests/plugins/jack_session.sh"
uri="https://corvalle.invalid/plugins/veltrane"
state_settings=(lookahead=10 threshold=-30 makeup=0 crossover=500 direction=1 stereoLink=0)
preset_settings=(ratio=8 mode=1 shape=1 clip=0 wet=0.5 attack=2.5)

VELTRANE_BUILD_DIR="$build_dir" bash "$source_dir/scripts/install-user.sh" || exit 1
export LV2_PATH="$HOME/.lv2"
"$reference" describe >"$work/describe.xml" || exit 1

num_parameters="$(grep -c '<PARAMETER ' "$work/describe.xml")"
[ "$num_parameters" -ge 15 ] || { echo "describe lists $num_parameters parameters"; exit 1; }

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# state_text FILE SETTINGS...: the processor's state block for the settings, in the framework's text form.
state_text() {
    local out="$1" args=() s
    shift
    for s in "$@"; do
        args+=(--set "$s")
    done
    "$reference" state --text --out "$out" "${args[@]}" || exit 1
}

# write_state FILE SUBJECT STATESTRING: a state or preset file holding the StateString property.
write_state() {
    cat >"$1" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

$2
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	rdfs:label "Veltrane values check" ;
	state:state [
		<$uri:StateString> "$3"
	] .
TTL
}

mkdir -p "$work/state" "$work/minus-one" "$work/junk"
state_text "$work/state.txt" "${state_settings[@]}"
write_state "$work/state/state.ttl" "<>" "$(cat "$work/state.txt")"
write_state "$work/minus-one/state.ttl" "<>" "-1.AAAAAAAAAAAAAAAAAAAA"
# Twelve bytes in sixteen characters: a size that fits the characters, contents that are no state block.
write_state "$work/junk/state.ttl" "<>" "12.ABCDEFGHIJKLMNOP"

presets="$HOME/.lv2/veltrane-values-check.lv2"
mkdir -p "$presets"
state_text "$work/preset.txt" "${preset_settings[@]}"
write_state "$presets/values.ttl" "<values.ttl>" "$(cat "$work/preset.txt")"
cat >"$presets/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<values.ttl>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	rdfs:seeAlso <values.ttl> .
TTL
preset_uri="file://$presets/values.ttl"

jack_start 48000 1024

# check_values NAME "EXPECTED SETTINGS" JALV_OPTIONS...: runs jalv until the plug-in has sent every
# value (at most 20 s), then compares the last value of each with the defaults and the expected settings.
check_values() {
    local name="$1" expected="$2" set_args=() s
    shift 2
    for s in $expected; do
        set_args+=(--set "$s")
    done
    echo "--- $name"
    if ! start_jack_client "$work/$name.log" "values-$name:audio_out_1" \
        env NO_AT_BRIDGE=1 stdbuf -oL jalv.gtk3 -g -d --jack-name "values-$name" "$@" "$uri"; then
        fail "$name: jalv did not start"
        return
    fi
    local pid=$last_pid
    for _ in $(seq 1 100); do
        [ "$(grep -oE 'patch:property <[^>]*>' "$work/$name.log" | sort -u | wc -l)" -ge "$num_parameters" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    sleep 0.5 # later messages of the same burst
    kill -0 "$pid" 2>/dev/null || fail "$name: jalv exited early: $(tail -5 "$work/$name.log")"
    stop_process "$pid"
    python3 "$source_dir/tests/plugins/jalv_values.py" "$work/$name.log" "$work/describe.xml" "${set_args[@]}" \
        || fail "$name: the values jalv learnt are not the plug-in's"
}

check_values instantiated ""
check_values restored "${state_settings[*]}" -l "$work/state"
check_values preset "${preset_settings[*]}" -p "$preset_uri"
check_values factory-08 "$("$reference" values --preset "Factory/08 Hard limiter" | tr '\n' ' ')" -p "$uri:preset-factory-08"
check_values factory-04 "$("$reference" values --preset "Factory/04 Dual Noise Gate" | tr '\n' ' ')" -p "$uri:preset-factory-04"
check_values default-preset "" -p "$uri:preset-default"
check_values minus-one "" -l "$work/minus-one"
check_values junk "" -l "$work/junk"

[ "$failures" -eq 0 ] && echo "jalv learnt the plug-in's values after instantiation, state restore and preset load" && exit 0
exit 1
