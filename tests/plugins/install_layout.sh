#!/usr/bin/env bash
# Installation, both ways, into temporary folders:
#  - system-wide, cmake --install with a prefix: the application in bin, the LV2 bundle in lib/lv2,
#    the VST3 bundle (Contents/x86_64-linux/Veltrane.so and its moduleinfo.json) in lib/vst3, a desktop
#    entry that desktop-file-validate accepts (Categories AudioVideo;Audio;) and its SVG icon;
#  - per user, scripts/install-user.sh: the two bundles in ~/.lv2 and ~/.vst3, replaced on a second
#    run, and removed again by --uninstall.
#   install_layout.sh SOURCE_DIR BUILD_DIR
set -u
source_dir="$1" build_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
expect_file() {
    [ -f "$1" ] || fail "missing $1"
}

# A VST3 bundle and an LV2 bundle, each complete.
check_bundles() {
    local lv2="$1" vst3="$2"
    expect_file "$lv2/manifest.ttl"
    expect_file "$lv2/dsp.ttl"
    expect_file "$lv2/ui.ttl"
    local binary
    binary="$(sed -n 's/^[[:space:]]*lv2:binary <\([^>]*\)>.*/\1/p' "$lv2/manifest.ttl" 2>/dev/null | head -n 1)"
    [ -n "$binary" ] && expect_file "$lv2/$binary"
    expect_file "$vst3/Contents/x86_64-linux/Veltrane.so"
    expect_file "$vst3/Contents/Resources/moduleinfo.json"
    grep -q '"Name": "Veltrane"' "$vst3/Contents/Resources/moduleinfo.json" 2>/dev/null || fail "moduleinfo.json does not name Veltrane"
}

echo "--- cmake --install"
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
(cd "$prefix" && find . -type f | sort)
[ -x "$prefix/bin/Veltrane" ] || fail "no application in bin"
check_bundles "$prefix/lib/lv2/Veltrane.lv2" "$prefix/lib/vst3/Veltrane.vst3"
desktop="$prefix/share/applications/veltrane.desktop"
expect_file "$desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Categories=AudioVideo;Audio;' "$desktop" || fail "the desktop entry's categories are not AudioVideo;Audio;"
grep -qx 'Exec=Veltrane' "$desktop" || fail "the desktop entry does not start Veltrane"
icon="$prefix/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
expect_file "$icon"
grep -q '<svg' "$icon" 2>/dev/null || fail "the icon is no SVG image"
# The VST3 factory presets where VST3 hosts look for them: "Default" and the nine built-in presets.
presets="$(find "$prefix/share/vst3/presets/Corvalle/Veltrane" -name '*.vstpreset' 2>/dev/null | wc -l)"
[ "$presets" -eq 10 ] || fail "$presets VST3 factory presets in share/vst3/presets/Corvalle/Veltrane, expected 10"
# Nothing but ours: no JUCE headers, helpers or CMake packages.
others="$(cd "$prefix" && find . -type f | grep -vE '^\./(bin/Veltrane|lib/lv2/Veltrane\.lv2/|lib/vst3/Veltrane\.vst3/|share/vst3/presets/Corvalle/Veltrane/[^/]+\.vstpreset|share/applications/veltrane\.desktop|share/icons/hicolor/scalable/apps/veltrane\.svg)')"
[ -z "$others" ] || fail "cmake --install also installed: $others"

echo "--- install-user"
for round in 1 2; do
    VELTRANE_BUILD_DIR="$build_dir" bash "$source_dir/scripts/install-user.sh" || fail "install-user failed (round $round)"
done
check_bundles "$HOME/.lv2/Veltrane.lv2" "$HOME/.vst3/Veltrane.vst3"
presets="$(find "$HOME/.vst3/presets/Corvalle/Veltrane" -name '*.vstpreset' 2>/dev/null | wc -l)"
[ "$presets" -eq 10 ] || fail "$presets VST3 factory presets in ~/.vst3/presets/Corvalle/Veltrane, expected 10"
leftovers="$(find "$HOME/.lv2" "$HOME/.vst3" "$HOME/.vst3/presets/Corvalle" -maxdepth 1 -name '*.new')"
[ -z "$leftovers" ] || fail "install-user left $leftovers"
bash "$source_dir/scripts/install-user.sh" --uninstall || fail "uninstall failed"
[ ! -e "$HOME/.lv2/Veltrane.lv2" ] && [ ! -e "$HOME/.vst3/Veltrane.vst3" ] || fail "--uninstall left the bundles"
[ ! -e "$HOME/.vst3/presets/Corvalle/Veltrane" ] || fail "--uninstall left the VST3 factory presets"

[ "$failures" -eq 0 ] && echo "both installations have the expected layout" && exit 0
exit 1
