"""A minimal LV2 host for the plug-in checks: the plug-in's library loaded directly with ctypes, the
URID map and unmap features, port indices by symbol from the bundle's turtle, and atom sequences
written and read byte by byte.

Used by lv2_output_room.py and lv2_sidechain.py.
"""
import ctypes
import re
import struct

PLUGIN_URI = "https://corvalle.invalid/plugins/veltrane"
ATOM = "http://lv2plug.in/ns/ext/atom#"
PATCH = "http://lv2plug.in/ns/ext/patch#"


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
urid_map = UridMap(None, map_function)
urid_unmap = UridUnmap(None, unmap_function)
features = [Feature(b"http://lv2plug.in/ns/ext/urid#map", ctypes.cast(ctypes.pointer(urid_map), ctypes.c_void_p)),
            Feature(b"http://lv2plug.in/ns/ext/urid#unmap", ctypes.cast(ctypes.pointer(urid_unmap), ctypes.c_void_p))]
feature_list = (ctypes.POINTER(Feature) * 3)(*[ctypes.pointer(f) for f in features], None)


def load(bundle):
    """The plug-in's descriptor from the bundle's library."""
    library = ctypes.CDLL(f"{bundle}/libVeltrane.so")
    library.lv2_descriptor.restype = ctypes.POINTER(Descriptor)
    return library.lv2_descriptor(0).contents


def instantiate(descriptor, bundle, rate):
    return descriptor.instantiate(ctypes.byref(descriptor), rate, (bundle + "/").encode(), feature_list)


def port_indices(bundle):
    """Each port's index by its symbol, from the bundle's dsp.ttl."""
    text = open(f"{bundle}/dsp.ttl").read()
    ports = {}
    for body in re.findall(r"\[\n(.*?)\n\t\]", text, re.S):
        index = re.search(r"lv2:index (\d+) ;", body)
        symbol = re.search(r"lv2:symbol \"(\w+)\" ;", body)
        if index and symbol:
            ports[symbol.group(1)] = int(index.group(1))
    return ports


def patch_set_sequence(buffer, values):
    """A sequence of patch:Set events at frame 0, one per (property URI, value); a bool value goes as
    atom:Bool, a float as atom:Float."""
    events = b""
    for uri, value in values:
        if isinstance(value, bool):
            value_atom = struct.pack("<IIi", 4, urid(ATOM + "Bool"), 1 if value else 0) + b"\0" * 4
        else:
            value_atom = struct.pack("<IIf", 4, urid(ATOM + "Float"), value) + b"\0" * 4
        properties = (struct.pack("<II", urid(PATCH + "property"), 0) + struct.pack("<III", 4, urid(ATOM + "URID"), urid(uri))
                      + b"\0" * 4 + struct.pack("<II", urid(PATCH + "value"), 0) + value_atom)
        body = struct.pack("<II", 0, urid(PATCH + "Set")) + properties
        events += struct.pack("<qII", 0, len(body), urid(ATOM + "Object")) + body
    sequence = struct.pack("<IIII", 8 + len(events), urid(ATOM + "Sequence"), 0, 0) + events
    ctypes.memmove(buffer, sequence, len(sequence))
