#!/usr/bin/env bash
# Runs VeltranePluginValidator on one built plug-in bundle, against the parameter table that the
# processor itself declares (veltrane-reference describe), in a temporary HOME and on the test display.
#   validate_plugin.sh VALIDATOR VELTRANE_REFERENCE vst3|lv2 BUNDLE [VST3_PRESETS_FOLDER]
set -u
validator="$1" reference="$2" format="$3" bundle="$4"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the tests through scripts/run-tests.sh"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

"$reference" describe >"$work/reference.xml" || exit 1
# With a fifth argument (vst3), the folder of the VST3 factory presets to check as well.
"$validator" --reference "$work/reference.xml" "--$format" "$bundle" ${5:+--vst3-presets "$5"}
