#!/usr/bin/env python3
"""The plug-in's values on an LV2 notification output that has no room in one run.

A minimal host (the plug-in's library loaded directly) runs the plug-in as Ardour 7.3 does: first a
run whose notification output is an empty sequence with no room at all (Ardour's latency run), then
runs whose output has room (an atom:Chunk of the buffer's size, as the LV2 rules ask of a host). The
plug-in must write nothing past the room it was given, and every parameter's value, held back in the
first run, must go out in the next: one patch:Set per parameter, with the turtle's default.

    lv2_output_room.py BUNDLE_DIR
"""
import ctypes
import re
import struct
import sys

from lv2_host import ATOM, PATCH, PLUGIN_URI, instantiate, load, port_indices, uris, urid

CAPACITY = 32768
BLOCK = 64


def turtle_defaults(bundle):
    """Each parameter's default, by its URI, from the bundle's turtle."""
    text = open(f"{bundle}/dsp.ttl").read()
    defaults = {}
    for name, body in re.findall(r"^plug:(\w+)\n\ta lv2:Parameter ;(.*?)\.\n", text, re.S | re.M):
        defaults[f"{PLUGIN_URI}:{name}"] = float(re.search(r"lv2:default (\S+) ;", body).group(1))
    return defaults


def patch_sets(buffer):
    """The (property URI, value) of every patch:Set in the sequence at the start of buffer."""
    size, kind = struct.unpack_from("<II", buffer, 0)
    assert kind == urid(ATOM + "Sequence"), f"output is not a sequence (type {kind})"
    found = []
    offset, end = 16, 8 + size
    while offset < end:
        body_size, body_type = struct.unpack_from("<II", buffer, offset + 8)
        body = offset + 16
        if body_type == urid(ATOM + "Object") and struct.unpack_from("<I", buffer, body + 4)[0] == urid(PATCH + "Set"):
            fields, p = {}, body + 8
            while p < body + body_size:
                key, _, value_size, value_type = struct.unpack_from("<IIII", buffer, p)
                raw = bytes(buffer[p + 16:p + 16 + value_size])
                fields[key] = (value_type, raw)
                p += 16 + ((value_size + 7) & ~7)
            property_type, property_raw = fields[urid(PATCH + "property")]
            value_type, value_raw = fields[urid(PATCH + "value")]
            assert property_type == urid(ATOM + "URID")
            if value_type == urid(ATOM + "Float"):
                value = struct.unpack("<f", value_raw)[0]
            else:
                value = float(struct.unpack("<i", value_raw)[0])  # atom:Int and atom:Bool
            found.append((uris[struct.unpack("<I", property_raw)[0] - 1], value))
        offset += 16 + ((body_size + 7) & ~7)
    return found


def main():
    bundle = sys.argv[1]
    defaults = turtle_defaults(bundle)
    descriptor = load(bundle)
    handle = instantiate(descriptor, bundle, 48000.0)
    if not handle:
        print("FAILED: the plug-in did not instantiate")
        return 1

    ports = port_indices(bundle)
    audio = {symbol: (ctypes.c_float * BLOCK)() for symbol in ports if symbol.startswith("audio_")}
    control = (ctypes.c_uint8 * 64)()
    struct.pack_into("<II", control, 0, 8, urid(ATOM + "Sequence"))
    notify = (ctypes.c_uint8 * (16 + CAPACITY))()
    latency, free_wheeling, enabled = ctypes.c_float(0), ctypes.c_float(0), ctypes.c_float(1)
    for symbol, data in [*audio.items(), ("in", control), ("out", notify), ("latency", latency),
                         ("freeWheeling", free_wheeling), ("enabled", enabled)]:
        descriptor.connect_port(handle, ports[symbol], ctypes.addressof(data))
    descriptor.activate(handle)

    failures = []
    # The first run: an empty sequence, no room. Everything past its 16 bytes is the host's, not the plug-in's.
    ctypes.memset(notify, 0xA5, len(notify))
    struct.pack_into("<IIII", notify, 0, 8, urid(ATOM + "Sequence"), 0, 0)
    descriptor.run(handle, BLOCK)
    size = struct.unpack_from("<I", notify, 0)[0]
    if size != 8 or any(b != 0xA5 for b in bytes(notify[16:])):
        failures.append(f"the plug-in wrote past an output with no room (sequence size {size})")

    # Then runs whose output has room: every value goes out in the first of them.
    received = []
    for _ in range(3):
        struct.pack_into("<II", notify, 0, CAPACITY, urid(ATOM + "Chunk"))
        descriptor.run(handle, BLOCK)
        received.append(patch_sets(notify))
    first = dict(received[0])
    if sorted(first) != sorted(defaults) or len(received[0]) != len(defaults):
        failures.append(f"the run after the one without room sent {len(received[0])} values for "
                        f"{len(first)} of the {len(defaults)} parameters")
    for uri, value in first.items():
        if uri in defaults and abs(value - defaults[uri]) > 1e-4 * max(1.0, abs(defaults[uri])):
            failures.append(f"{uri} sent as {value}, its default is {defaults[uri]}")
    if received[1] or received[2]:
        failures.append(f"values sent again unasked: {received[1] + received[2]}")

    descriptor.deactivate(handle)
    descriptor.cleanup(handle)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(defaults)} parameters, {len(received[0])} values sent once the output had room")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
