#!/usr/bin/env bash
# The LV2 bundle as the lilv tools see it once installed for a user (into a temporary HOME, found through
# LV2_PATH): lv2ls lists it, lv2info shows two audio inputs, two optional side-chain audio inputs
# (the key), two audio outputs and a latency output port, lv2bench runs it, and lv2_validate
# (sord_validate against the LV2 schemas) accepts its turtle.
# lv2info lists "Default" and the built-in presets, whose states are the processor's own (lv2_presets.py).
# With veltrane-reference given, the turtle's parameters are compared with the processor's own table:
# value types, the choices' and switches' labels as scale points, and units (turtle_parameters.py).
#   lv2_lilv_tools.sh SOURCE_DIR BUILD_DIR [VELTRANE_REFERENCE]
set -u
source_dir="$1" build_dir="$2" reference="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
uri="https://corvalle.invalid/plugins/veltrane"

VELTRANE_BUILD_DIR="$build_dir" bash "$source_dir/scripts/install-user.sh" || exit 1
export LV2_PATH="$HOME/.lv2"
bundle="$HOME/.lv2/Veltrane.lv2"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

echo "--- lv2ls"
lv2ls | tee "$work/lv2ls.txt"
grep -qxF "$uri" "$work/lv2ls.txt" || fail "lv2ls does not list $uri"

echo "--- lv2info"
lv2info "$uri" >"$work/lv2info.txt" 2>&1 || fail "lv2info failed"
cat "$work/lv2info.txt"
# One line per port: its types and designation, from lv2info's port blocks.
awk '/^\tPort [0-9]+:/ { if (port != "") print port; port = "" ; next }
     /^\t\t/ && port != "" || /^\t\tType:/ { gsub(/^[ \t]+/, ""); port = port " " $0 }
     END { if (port != "") print port }' "$work/lv2info.txt" >"$work/ports.txt"
# lv2info prints a port's types in no fixed order: each is looked for on its own.
ports_of() { grep "lv2core#$1" "$work/ports.txt" | grep "lv2core#$2"; }
audio_in="$(ports_of AudioPort InputPort | grep -vc 'lv2core#isSideChain')"
side_chain="$(ports_of AudioPort InputPort | grep 'lv2core#connectionOptional' | grep -c 'lv2core#isSideChain')"
audio_out="$(ports_of AudioPort OutputPort | grep -c .)"
latency="$(ports_of ControlPort OutputPort | grep -c 'Designation: http://lv2plug.in/ns/lv2core#latency')"
[ "$audio_in" -eq 2 ] || fail "$audio_in main audio input ports, expected 2"
[ "$side_chain" -eq 2 ] || fail "$side_chain optional side-chain audio input ports (the key), expected 2"
[ "$audio_out" -eq 2 ] || fail "$audio_out audio output ports, expected 2"
[ "$latency" -eq 1 ] || fail "$latency latency output ports, expected 1"
grep -q 'Has latency: *yes' "$work/lv2info.txt" || fail "lv2info says the plug-in reports no latency"

echo "--- lv2bench"
lv2bench -b 512 -n 96000 "$uri" >"$work/bench.txt" 2>&1
status=$?
cat "$work/bench.txt"
[ "$status" -eq 0 ] || fail "lv2bench exited with status $status"
grep -qE "^[0-9.]+ +$uri\$" "$work/bench.txt" || fail "lv2bench did not run the plug-in"

echo "--- lv2_validate"
lv2_validate "$bundle"/*.ttl >"$work/validate.txt" 2>&1
status=$?
grep -v '^Skipping file' "$work/validate.txt"
[ "$status" -eq 0 ] || fail "lv2_validate rejects the turtle files"
grep -q 'Found 0 errors' "$work/validate.txt" || fail "lv2_validate found errors"

if [ -n "$reference" ]; then
    echo "--- parameters in the turtle"
    "$reference" describe >"$work/describe.xml" || fail "veltrane-reference describe failed"
    python3 "$source_dir/tests/plugins/turtle_parameters.py" "$bundle/dsp.ttl" "$work/describe.xml" \
        /usr/lib/lv2/units.lv2/units.ttl || fail "the turtle does not describe the parameters as the processor does"
fi

if [ -n "$reference" ]; then
    echo "--- presets in the bundle"
    python3 "$source_dir/tests/plugins/lv2_presets.py" "$bundle/manifest.ttl" "$work/lv2info.txt" "$reference" \
        || fail "the bundle's presets are not Default and the built-in presets with the processor's state blocks"
fi

[ "$failures" -eq 0 ] && echo "the lilv tools accept the LV2 bundle" && exit 0
exit 1
