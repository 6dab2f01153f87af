#!/usr/bin/env bash
# Runs the whole test suite through ctest. Tests that need a display get a private Xvfb server,
# started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor we give it.
fifo="$(mktemp -u)"; mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 2560x1440x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <"$fifo" || { echo "run-tests: Xvfb did not start" >&2; exit 1; }
rm -f "$fifo"
export DISPLAY=":$display_number"
echo "run-tests: Xvfb on $DISPLAY"

cd "$build"
ctest --output-on-failure -j "${VELTRANE_TEST_JOBS:-2}" "$@"
