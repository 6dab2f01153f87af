#!/usr/bin/env bash
# Renders the same inputs with two builds of veltrane-render and compares the outputs and meter files
# byte for byte: the check that a change keeps the sound, the meters and the latency as they were.
#
#   scripts/compare-renders.sh BEFORE_RENDER AFTER_RENDER [WORK_DIR]
#
# Inputs: programme-like noise bursts and sines (mono and stereo, 44.1 and 96 kHz, peaks up to +3 dBFS);
# settings: the defaults, both link and detector modes, all shape/direction pairs, knee, look-ahead,
# clip off, dry/wet, the factory presets, and several block sizes. Exits 1 on the first difference; a
# render that fails stops it with that render's error and exit status. Without WORK_DIR the files go to
# a temporary folder that is removed at the end.
set -euo pipefail
before="$1"
after="$2"
if [[ $# -ge 3 ]]; then
    work="$3"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# Runs one render; its standard error (progress, notes) is shown only when it fails.
render() {
    local status=0
    "$@" 2>"$work/stderr.txt" || status=$?
    if [[ $status -ne 0 ]]; then
        echo "render failed (exit $status): $*" >&2
        cat "$work/stderr.txt" >&2
        exit "$status"
    fi
}

python3 - "$work" "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/plugins" <<'PY'
import math, random, sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from signals import write_wav as write
for rate, channels, seed in ((44100, 2, 1), (96000, 2, 2), (48000, 1, 3)):
    rng = random.Random(seed)
    n = rate * 2
    chans = []
    for c in range(channels):
        out = []
        for i in range(n):
            t = i / rate
            burst = 1.4 if (i // (rate // 5)) % 3 == 0 else 0.05
            s = burst * (0.5 * math.sin(2 * math.pi * (60 + 40 * c) * t) + 0.3 * math.sin(2 * math.pi * 3100 * t)) + 0.1 * burst * (rng.random() * 2 - 1)
            out.append(s)
        chans.append(out)
    write(f"{work}/in-{rate}-{channels}.wav", rate, chans)
PY

settings=(
    ""
    "--set stereoLink=0"
    "--set mode=1"
    "--set mode=1 --set stereoLink=0 --set lookahead=3"
    "--set shape=1"
    "--set shape=1 --set direction=1 --set threshold=-40 --set ratio=2"
    "--set direction=1 --set threshold=-30 --set ratio=4 --set knee=12"
    "--set lookahead=10 --set attack=0.3 --set release=20"
    "--set clip=0 --set wet=0.4 --set bandFocus=-0.5"
    "--set crossover=80 --set threshold=-50 --set ratio=20 --set makeup=100"
    "--set crossover=1900 --set bandFocus=1 --set knee=0"
    "--preset Factory/01 Dual Soft Compression"
    "--preset Factory/08 Hard limiter"
)
blocks=(512 64 1000)
count=0
for input in "$work"/in-*.wav; do
    for s in "${settings[@]}"; do
        for block in "${blocks[@]}"; do
            args=()
            if [[ "$s" == --preset* ]]; then args=(--preset "${s#--preset }"); else read -r -a args <<< "$s"; fi
            render "$before" "$input" "$work/a.wav" --block "$block" --meters "$work/a.jsonl" "${args[@]}"
            render "$after" "$input" "$work/b.wav" --block "$block" --meters "$work/b.jsonl" "${args[@]}"
            if ! cmp -s "$work/a.wav" "$work/b.wav" || ! cmp -s "$work/a.jsonl" "$work/b.jsonl"; then
                echo "differs: $(basename "$input") block $block $s" >&2
                exit 1
            fi
            count=$((count + 1))
        done
    done
done
echo "identical: $count renders (audio and meters)"
