#!/usr/bin/env bash
# Runs the whole test suite through ctest. Tests that need a display get a private Xvfb server,
# started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT

# A private Xvfb on the first free display number from :90 up (display :0 is left alone: it may be
# the user's own session, and JUCE falls back to it when DISPLAY is unset).
# shellcheck source=scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
start_private_xvfb 90 140 || true
[ -n "$xvfb_pid" ] || { echo "run-tests: could not start Xvfb" >&2; exit 1; }
echo "run-tests: Xvfb on $DISPLAY"

cd "$build"
ctest --output-on-failure -j "${VELTRANE_TEST_JOBS:-2}" "$@"
