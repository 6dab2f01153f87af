#!/usr/bin/env bash
# Configures the one build folder (build/, Release) once; later calls only rebuild what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"

args=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
[ -n "${VELTRANE_JUCE_DIR:-}" ] && args+=("-DVELTRANE_JUCE_DIR=$VELTRANE_JUCE_DIR")
if [ ! -f "$build/CMakeCache.txt" ] || [ -n "${VELTRANE_JUCE_DIR:-}" ]; then
    cmake "${args[@]}" >&2
fi
