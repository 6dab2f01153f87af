#!/usr/bin/env python3
"""Test signals and their measurement for the checks that run Veltrane in real hosts.

  signals.py tone OUT.wav --rate HZ --seconds S --left FREQ:AMP --right FREQ:AMP
      a 32-bit float stereo WAV file of one sine per channel; with whole cycles per second the
      file loops without a seam
  signals.py compare RECORDED.wav EXPECTED.wav --last S --tolerance-db DB [--min-level-db DB]
      compares the RMS and peak levels of each channel over the last S seconds of both files;
      fails when a level differs by more than DB, when the recording is quieter than the minimum
      level, or when it holds a sample that is not finite
"""
import argparse
import math
import struct
import sys


def write_wav(path, rate, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for channel in channels:
            data += struct.pack("<f", channel[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + 4 + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"fact" + struct.pack("<II", 4, frames))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """Returns (rate, [channel samples]) of a 32-bit float or 16/24/32-bit integer PCM WAV file."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + " is no WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        chunk, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = body
        elif chunk == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError(path + " lacks a format or data chunk")
    tag, nch, rate, _, align, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE and len(fmt) >= 26:
        tag = struct.unpack("<H", fmt[24:26])[0]
    frames = len(data) // align
    width = bits // 8
    channels = [[0.0] * frames for _ in range(nch)]
    for i in range(frames):
        for c in range(nch):
            at = i * align + c * width
            raw = data[at:at + width]
            if tag == 3 and bits == 32:
                value = struct.unpack("<f", raw)[0]
            elif tag == 1:
                value = int.from_bytes(raw, "little", signed=True) / float(1 << (bits - 1))
            else:
                raise ValueError("%s: unsupported sample format %d/%d bits" % (path, tag, bits))
            channels[c][i] = value
    return rate, channels


def db(value):
    return 20.0 * math.log10(value) if value > 0.0 else -math.inf


def levels(samples):
    rms = math.sqrt(sum(x * x for x in samples) / len(samples)) if samples else 0.0
    return db(rms), db(max((abs(x) for x in samples), default=0.0))


def tone(args):
    frames = int(round(args.rate * args.seconds))
    channels = []
    for spec in (args.left, args.right):
        freq, amp = (float(v) for v in spec.split(":"))
        channels.append([amp * math.sin(2.0 * math.pi * freq * i / args.rate) for i in range(frames)])
    write_wav(args.out, args.rate, channels)
    return 0


def compare(args):
    rate_a, recorded = read_wav(args.recorded)
    rate_b, expected = read_wav(args.expected)
    problems = []
    if rate_a != rate_b:
        problems.append("sample rates differ: %d and %d" % (rate_a, rate_b))
    if len(recorded) < len(expected):
        problems.append("the recording has %d channels, expected %d" % (len(recorded), len(expected)))
    n = int(args.last * rate_b)
    for c, want in enumerate(expected):
        if c >= len(recorded):
            break
        got = recorded[c]
        if len(got) < n or len(want) < n:
            problems.append("channel %d: shorter than %.1f s (%d and %d frames)" % (c, args.last, len(got), len(want)))
            continue
        bad = [x for x in got if not math.isfinite(x)]
        if bad:
            problems.append("channel %d: %d samples are not finite" % (c, len(bad)))
            continue
        got_rms, got_peak = levels(got[-n:])
        want_rms, want_peak = levels(want[-n:])
        print("channel %d: recorded RMS %7.2f dB peak %7.2f dB; expected RMS %7.2f dB peak %7.2f dB"
              % (c, got_rms, got_peak, want_rms, want_peak))
        if got_rms < args.min_level_db:
            problems.append("channel %d: the recording is nearly silent (%.1f dB)" % (c, got_rms))
        if not abs(got_rms - want_rms) <= args.tolerance_db:
            problems.append("channel %d: RMS differs by %.3f dB" % (c, got_rms - want_rms))
        if not abs(got_peak - want_peak) <= args.tolerance_db:
            problems.append("channel %d: peak differs by %.3f dB" % (c, got_peak - want_peak))
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("tone")
    t.add_argument("out")
    t.add_argument("--rate", type=int, default=48000)
    t.add_argument("--seconds", type=float, default=1.0)
    t.add_argument("--left", default="1000:0.9")
    t.add_argument("--right", default="3000:0.5")
    c = sub.add_parser("compare")
    c.add_argument("recorded")
    c.add_argument("expected")
    c.add_argument("--last", type=float, default=1.0)
    c.add_argument("--tolerance-db", type=float, default=0.1)
    c.add_argument("--min-level-db", type=float, default=-40.0)
    args = parser.parse_args()
    return tone(args) if args.command == "tone" else compare(args)


if __name__ == "__main__":
    sys.exit(main())
