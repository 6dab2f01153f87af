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

PLUGIN_URI = "https://corvalle.invalid/plugins/veltrane"
ATOM = "http://lv2plug.in/ns/ext/atom#"
PATCH = "http://lv2plug.in/ns/ext/patch#"
CAPACITY = 32768
BLOCK = 64


class Feature(ctypes.Structure):
    _fields_ = [("URI", ctypes.c_char_p), ("data", ctypes.c_void_p)]


MapFunction = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p, ctypes.c_char_p)
UnmapFunction = ctypes.CFUNCTYPE(ctypes.c_char_p, ctypes.c_void_p, ctypes.c_uint32)


class UridMap(ctypes.Structure):
    _fields_ = [("handle", ctypes.c_void_p), ("map", MapFunction)]


class UridUnmap(ctypes.Structure):
    _fields_ = [("handle", ctypes.c_void_p), ("unmap", UnmapFunction)]


class Descriptor(ctypes.Structure):
    _fields_ = [
        ("URI", ctypes.c_char_p),
        ("instantiate", ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_double, ctypes.c_char_p,
                                         ctypes.POINTER(ctypes.POINTER(Feature)))),
        ("connect_port", ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p)),
        ("activate", ctypes.CFUNCTYPE(None, ctypes.c_void_p)),
        ("run", ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32)),
        ("deactivate", ctypes.CFUNCTYPE(None, ctypes.c_void_p)),
        ("cleanup", ctypes.CFUNCTYPE(None, ctypes.c_void_p)),
        ("extension_data", ctypes.c_void_p),
    ]


uris = []


def urid(uri):
    if uri not in uris:
        uris.append(uri)
    return uris.index(uri) + 1


map_function = MapFunction(lambda handle, uri: urid(uri.decode()))
unmap_buffers = {}


def unmap(handle, value):
    unmap_buffers[value] = uris[value - 1].encode() if 0 < value <= len(uris) else None
    return unmap_buffers[value]


unmap_function = UnmapFunction(unmap)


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
    library = ctypes.CDLL(f"{bundle}/libVeltrane.so")
    library.lv2_descriptor.restype = ctypes.POINTER(Descriptor)
    descriptor = library.lv2_descriptor(0).contents

    urid_map = UridMap(None, map_function)
    urid_unmap = UridUnmap(None, unmap_function)
    features = [Feature(b"http://lv2plug.in/ns/ext/urid#map", ctypes.cast(ctypes.pointer(urid_map), ctypes.c_void_p)),
                Feature(b"http://lv2plug.in/ns/ext/urid#unmap", ctypes.cast(ctypes.pointer(urid_unmap), ctypes.c_void_p))]
    feature_list = (ctypes.POINTER(Feature) * 3)(*[ctypes.pointer(f) for f in features], None)
    handle = descriptor.instantiate(ctypes.byref(descriptor), 48000.0, (bundle + "/").encode(), feature_list)
    if not handle:
        print("FAILED: the plug-in did not instantiate")
        return 1

    audio = [(ctypes.c_float * BLOCK)() for _ in range(4)]
    control = (ctypes.c_uint8 * 64)()
    struct.pack_into("<II", control, 0, 8, urid(ATOM + "Sequence"))
    notify = (ctypes.c_uint8 * (16 + CAPACITY))()
    latency, free_wheeling, enabled = ctypes.c_float(0), ctypes.c_float(0), ctypes.c_float(1)
    for port, data in enumerate([*audio, control, notify]):
        descriptor.connect_port(handle, port, ctypes.addressof(data))
    for port, value in ((6, latency), (7, free_wheeling), (8, enabled)):
        descriptor.connect_port(handle, port, ctypes.addressof(value))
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
