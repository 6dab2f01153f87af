#!/usr/bin/env bash
# Starts the built standalone application, after checking that there is a display to show it on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"
app="$build/Veltrane_artefacts/Release/Standalone/Veltrane"

[ -x "$app" ] || { echo "run: $app is not built" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY is not set). Veltrane is a desktop application; start it from a graphical session," >&2
    echo "     or under a virtual display: xvfb-run -a make run" >&2
    exit 1
fi
if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
    echo "run: cannot open the display '$DISPLAY'" >&2
    exit 1
fi
exec "$app" "$@"
