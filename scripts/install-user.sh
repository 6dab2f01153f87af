#!/usr/bin/env bash
# Installs the built LV2 and VST3 plug-ins for the current user, where hosts look for them:
#   ~/.lv2/Veltrane.lv2 and ~/.vst3/Veltrane.vst3, and the VST3 factory presets in
#   ~/.vst3/presets/Corvalle/Veltrane
# It installs the build's "Plugins" component into a staging folder and replaces any earlier copy
# bundle by bundle, so a host never sees half a bundle. With --uninstall it removes both bundles.
# Build first (make install-user does both).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"
lv2_dir="${VELTRANE_LV2_USER_DIR:-$HOME/.lv2}"
vst3_dir="${VELTRANE_VST3_USER_DIR:-$HOME/.vst3}"

say() { printf 'install-user: %s\n' "$*" >&2; }

if [ "${1:-}" = "--uninstall" ]; then
    rm -rf "$lv2_dir/Veltrane.lv2" "$vst3_dir/Veltrane.vst3" "$vst3_dir/presets/Corvalle/Veltrane"
    say "removed $lv2_dir/Veltrane.lv2, $vst3_dir/Veltrane.vst3 and its factory presets"
    exit 0
fi

[ -f "$build/CMakeCache.txt" ] || { say "no build in $build: run make install-user"; exit 1; }

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --component Plugins --prefix "$stage" >/dev/null

installed=0
for pair in "lib/lv2/Veltrane.lv2:$lv2_dir" "lib/vst3/Veltrane.vst3:$vst3_dir"; do
    source_bundle="$stage/${pair%%:*}"
    target_dir="${pair#*:}"
    name="$(basename "$source_bundle")"
    if [ ! -d "$source_bundle" ]; then
        say "the build has no $name (configured with -DVELTRANE_PLUGIN_FORMATS=OFF?)"
        continue
    fi
    mkdir -p "$target_dir"
    rm -rf "$target_dir/.$name.new"
    cp -R "$source_bundle" "$target_dir/.$name.new"
    rm -rf "$target_dir/$name"
    mv "$target_dir/.$name.new" "$target_dir/$name"
    say "installed $target_dir/$name"
    installed=$((installed + 1))
done

# The VST3 factory presets, where VST3 hosts look for a user's presets (~/.vst3/presets/<vendor>/<name>).
presets_source="$stage/share/vst3/presets/Corvalle/Veltrane"
presets_target="$vst3_dir/presets/Corvalle/Veltrane"
if [ -d "$presets_source" ]; then
    mkdir -p "$(dirname "$presets_target")"
    rm -rf "$presets_target.new"
    cp -R "$presets_source" "$presets_target.new"
    rm -rf "$presets_target"
    mv "$presets_target.new" "$presets_target"
    say "installed the VST3 factory presets in $presets_target"
fi
[ "$installed" -gt 0 ]
