#!/usr/bin/env python3
"""The LV2 plug-in's "Sidechain" input in a minimal host (the plug-in's library loaded directly).

The turtle marks the two key ports lv2:isSideChain and optional, in a group that is the main input's
side chain. Then a quiet steady tone (-40 dBFS, below the threshold of -30 dB) is run through fresh
instances with External key on (patch:Set in the first run), its key ports
  - left unconnected (null, as the LV2 rules allow for an optional port),
  - connected to the input itself,
  - one of them connected to a loud tone of the same pitch (0 dBFS), the other left unconnected,
  - both connected to that loud tone,
  - both connected to silence.
Unconnected key ports must detect exactly as the input does (the same output as the input for a
key, bit for bit), a single connected key port serves both sides (the same output as both
connected to it), and the loud key must turn the tone down by more than 6 dB against the silent key.

    lv2_sidechain.py BUNDLE_DIR
"""
import ctypes
import math
import re
import sys

from lv2_host import ATOM, PLUGIN_URI, instantiate, load, patch_set_sequence, port_indices, urid
import struct

RATE = 48000.0
BLOCK = 512
BLOCKS = 60
CAPACITY = 32768


def tone(amplitude, start):
    samples = (ctypes.c_float * BLOCK)()
    for i in range(BLOCK):
        samples[i] = amplitude * math.sin(2.0 * math.pi * 1000.0 * (start + i) / RATE)
    return samples


def render(bundle, descriptor, ports, key):
    """The left output of BLOCKS blocks; key(side, start, main) gives a key port's buffer or None."""
    handle = instantiate(descriptor, bundle, RATE)
    if not handle:
        raise RuntimeError("the plug-in did not instantiate")
    outputs = [(ctypes.c_float * BLOCK)() for _ in range(2)]
    control = (ctypes.c_uint8 * 4096)()
    notify = (ctypes.c_uint8 * (16 + CAPACITY))()
    latency, free_wheeling, enabled = ctypes.c_float(0), ctypes.c_float(0), ctypes.c_float(1)
    for symbol, data in (("audio_out_1", outputs[0]), ("audio_out_2", outputs[1]), ("in", control), ("out", notify),
                         ("latency", latency), ("freeWheeling", free_wheeling), ("enabled", enabled)):
        descriptor.connect_port(handle, ports[symbol], ctypes.addressof(data))
    descriptor.activate(handle)

    result = []
    keep = []
    for block in range(BLOCKS):
        start = block * BLOCK
        main = tone(0.01, start)
        descriptor.connect_port(handle, ports["audio_in_1"], ctypes.addressof(main))
        descriptor.connect_port(handle, ports["audio_in_2"], ctypes.addressof(main))
        for side, symbol in enumerate(("audio_in_3", "audio_in_4")):
            buffer = key(side, start, main)
            keep.append(buffer)
            descriptor.connect_port(handle, ports[symbol], ctypes.addressof(buffer) if buffer is not None else None)
        if block == 0:
            patch_set_sequence(control, [(f"{PLUGIN_URI}:externalKey", True), (f"{PLUGIN_URI}:threshold", -30.0)])
        else:
            struct.pack_into("<IIII", control, 0, 8, urid(ATOM + "Sequence"), 0, 0)
        struct.pack_into("<II", notify, 0, CAPACITY, urid(ATOM + "Chunk"))
        descriptor.run(handle, BLOCK)
        result.extend(outputs[0])
    descriptor.deactivate(handle)
    descriptor.cleanup(handle)
    return result


def level_db(samples):
    tail = samples[len(samples) // 2:]
    return 10.0 * math.log10(sum(x * x for x in tail) / len(tail) + 1e-30)


def main():
    bundle = sys.argv[1]
    failures = []

    text = open(f"{bundle}/dsp.ttl").read()
    for symbol in ("audio_in_3", "audio_in_4"):
        port = re.search(r"\[\n([^\]]*?lv2:symbol \"" + symbol + r"\"[^\]]*?)\n\t\]", text, re.S)
        body = port.group(1) if port else ""
        if not re.search(r"lv2:portProperty [^;]*lv2:connectionOptional[^;]*lv2:isSideChain", body):
            failures.append(f"port {symbol} is not marked optional and lv2:isSideChain")
        if "pg:group plug:input_group_2 ;" not in body:
            failures.append(f"port {symbol} is not in the second input group")
    if not re.search(r"plug:input_group_2\n\ta pg:InputGroup ;\n\tlv2:name \"Sidechain\" ;", text):
        failures.append("the second input group is not named \"Sidechain\"")
    if "plug:input_group_2 pg:sideChainOf plug:input_group_1 ." not in text:
        failures.append("the \"Sidechain\" group is not marked as the main input's side chain")

    descriptor = load(bundle)
    ports = port_indices(bundle)
    silence = (ctypes.c_float * BLOCK)()
    runs = {
        "unconnected": lambda side, start, main: None,
        "the input": lambda side, start, main: main,
        "loud on one port": lambda side, start, main: tone(1.0, start) if side == 0 else None,
        "loud": lambda side, start, main: tone(1.0, start),
        "silent": lambda side, start, main: silence,
    }
    outputs = {name: render(bundle, descriptor, ports, key) for name, key in runs.items()}
    for name, output in outputs.items():
        print(f"key {name}: output {level_db(output):.1f} dBFS")
        if not all(math.isfinite(x) for x in output):
            failures.append(f"key {name}: output not finite")

    if outputs["unconnected"] != outputs["the input"]:
        failures.append("with the key ports unconnected the output is not that of the input as its key")
    if outputs["loud on one port"] != outputs["loud"]:
        failures.append("a key on one port does not serve both sides")
    if not level_db(outputs["loud"]) < level_db(outputs["silent"]) - 6.0:
        failures.append("the loud key does not turn the quiet tone down by more than 6 dB")

    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("the key ports are a side chain, run connected and unconnected, and the detectors follow them")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
