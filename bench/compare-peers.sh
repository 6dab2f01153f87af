#!/usr/bin/env bash
# Speed side by side with peer plug-ins packaged in Debian: runs lv2bench, with the same block size and
# frame count, on Veltrane's LV2 build and on two multiband compressors, Calf's and LSP's stereo one,
# several rounds in turn, and prints each one's median time per frame and Veltrane's ratio to each.
# Installs the peers through the bootstrap (VELTRANE_EXTRA_PACKAGES) and builds the LV2 plug-in first.
# Not part of the test suite: it takes a while and its figures depend on the machine's load.
#   bench/compare-peers.sh [BLOCK_SIZE [FRAMES [ROUNDS]]]     (defaults 512, 1440000, 5)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTRANE_BUILD_DIR:-$root/build}"
block="${1:-512}"
frames="${2:-1440000}"
rounds="${3:-5}"

veltrane="https://corvalle.invalid/plugins/veltrane"
calf="http://calf.sourceforge.net/plugins/MultibandCompressor"
lsp="http://lsp-plug.in/plugins/lv2/mb_compressor_stereo"

VELTRANE_EXTRA_PACKAGES="calf-plugins lsp-plugins-lv2" bash "$root/scripts/bootstrap.sh"
VELTRANE_BUILD_DIR="$build" bash "$root/scripts/configure.sh"
cmake --build "$build" --target Veltrane_LV2 --parallel "$(nproc)" >/dev/null

# Veltrane from a private per-user installation; the peers from the system's LV2 folder.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
VELTRANE_BUILD_DIR="$build" bash "$root/scripts/install-user.sh" 2>/dev/null
export LV2_PATH="$HOME/.lv2:/usr/lib/lv2"

names=(Veltrane Calf LSP)
uris=("$veltrane" "$calf" "$lsp")
for ((round = 1; round <= rounds; round++)); do
    for i in "${!uris[@]}"; do
        line="$(lv2bench -b "$block" -n "$frames" "${uris[i]}" 2>&1 | grep -F " ${uris[i]}" | tail -n 1)"
        seconds="${line%% *}"
        [[ "$seconds" =~ ^[0-9.]+$ ]] || { echo "lv2bench did not run ${uris[i]}: $line" >&2; exit 1; }
        echo "${names[i]} $seconds" >>"$work/times.txt"
    done
done

python3 - "$work/times.txt" "$block" "$frames" "$rounds" <<'PY'
import statistics, sys
path, block, frames, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
times = {}
for line in open(path):
    name, seconds = line.split()
    times.setdefault(name, []).append(float(seconds))
median = {name: statistics.median(values) for name, values in times.items()}
print("lv2bench, block %d, %d frames, median of %d rounds" % (block, frames, rounds))
print("%-10s %12s %14s" % ("plug-in", "seconds", "ns per frame"))
for name in ("Veltrane", "Calf", "LSP"):
    print("%-10s %12.6f %14.1f" % (name, median[name], median[name] / frames * 1e9))
for peer in ("Calf", "LSP"):
    print("Veltrane / %-4s %.3f" % (peer, median["Veltrane"] / median[peer]))
PY
