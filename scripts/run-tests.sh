#!/usr/bin/env bash
# Runs the whole test suite through ctest. Tests that need a display get a private Xvfb server,
# started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"

# shellcheck source=scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
use_private_xvfb run-tests
echo "run-tests: Xvfb on $DISPLAY"

cd "$build"
ctest --output-on-failure -j "${VELTRANE_TEST_JOBS:-2}" "$@"
