#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their own
# (build-sanitize/, the plug-in formats and benchmarks off) and runs them under a private Xvfb.
# Arguments are passed to the test binary (e.g. --gtest_filter='Suite.*').
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${JOBS:-$(nproc)}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    args=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_SANITIZERS=ON
          -DVELTRANE_PLUGIN_FORMATS=OFF -DVELTRANE_BUILD_BENCHMARKS=OFF)
    [ -n "${VELTRANE_JUCE_DIR:-}" ] && args+=("-DVELTRANE_JUCE_DIR=$VELTRANE_JUCE_DIR")
    cmake "${args[@]}" >&2
fi
# The test binary and what it runs (the offline renderer) only.
cmake --build "$build" --parallel "$jobs" --target VeltraneTests

# shellcheck source=scripts/xvfb.sh
source "$root/scripts/xvfb.sh"
use_private_xvfb test-sanitize

# Any finding fails the run: UBSan stops at the first report, ASan at every error, LeakSanitizer at
# exit (the suite leaks nothing, so no suppressions are needed).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$build/tests/VeltraneTests" "$@"
