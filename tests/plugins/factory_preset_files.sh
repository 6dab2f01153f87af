#!/usr/bin/env bash
# The factory presets that the build writes for the plug-in formats hold the built-in values, whatever
# the builder's presets folder holds: a user's preset file named like a built-in preset (which the
# window loads in its place) changes neither veltrane-reference's state for that preset nor the
# .vstpreset files.
#   factory_preset_files.sh SOURCE_DIR VELTRANE_REFERENCE MODULEINFO.json
set -u
source_dir="$1" reference="$2" moduleinfo="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A user's "Factory/08 Hard limiter" with other values, in the home the tools run with.
planted="$work/planted"
mkdir -p "$planted/.config/Veltrane/Presets/Factory"
cat >"$planted/.config/Veltrane/Presets/Factory/08 Hard limiter.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Veltrane><PARAM id="threshold" value="-55.0"/><PARAM id="ratio" value="1.5"/></Veltrane>
XML
mkdir -p "$work/clean"

HOME="$work/clean" XDG_CONFIG_HOME="$work/clean/.config" "$reference" state --preset "Factory/08 Hard limiter" --out "$work/clean.bin" || exit 1
HOME="$planted" XDG_CONFIG_HOME="$planted/.config" "$reference" state --preset "Factory/08 Hard limiter" --out "$work/planted.bin" || exit 1
cmp -s "$work/clean.bin" "$work/planted.bin" || fail "veltrane-reference gives the user's file for a built-in preset"

HOME="$planted" XDG_CONFIG_HOME="$planted/.config" python3 "$source_dir/scripts/vst3-presets.py" "$work/vst3" "$moduleinfo" "$reference" || exit 1
file="$(find "$work/vst3" -name 'Hard limiter.vstpreset')"
[ -f "$file" ] || fail "no Hard limiter.vstpreset"
# The component state follows the 48-byte header.
size="$(stat -c %s "$work/clean.bin")"
tail -c +49 "$file" | head -c "$size" | cmp -s - "$work/clean.bin" || fail "Hard limiter.vstpreset does not hold the built-in state"
count="$(find "$work/vst3" -name '*.vstpreset' | wc -l)"
[ "$count" -eq 10 ] || fail "$count .vstpreset files, expected 10"

[ "$failures" -eq 0 ] && echo "the factory preset files hold the built-in values" && exit 0
exit 1
