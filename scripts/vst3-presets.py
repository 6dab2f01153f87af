#!/usr/bin/env python3
"""Writes the VST3 plug-in's factory presets as .vstpreset files.

  vst3-presets.py OUT_DIR MODULEINFO.json VELTRANE_REFERENCE

"Default" and the built-in presets (veltrane-reference presets gives their names and the labels the
preset menu shows) become OUT_DIR/<vendor>/<plug-in name>/<label>.vstpreset, the folder layout VST3
hosts search below their preset folders (~/.vst3/presets, /usr/share/vst3/presets,
/usr/local/share/vst3/presets). Each file holds, for the audio module class of MODULEINFO.json, the
component state the plug-in itself writes for that preset (veltrane-reference state --preset NAME),
in the VST3 preset file layout: a 48-byte header ("VST3", version 1, the class ID as 32 ASCII
characters, the offset of the chunk list), the chunk data, and the chunk list ("List", the number of
chunks, and per chunk its ID, offset and size). Nothing is written unless every preset is.
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile


def module_info(path):
    # The framework writes JSON5 (trailing commas): drop them before reading it as JSON.
    text = re.sub(r",(\s*[}\]])", r"\1", open(path, encoding="utf-8").read())
    info = json.loads(text)
    audio = [c for c in info["Classes"] if c["Category"] == "Audio Module Class"]
    if len(audio) != 1 or not re.fullmatch(r"[0-9A-F]{32}", audio[0]["CID"]):
        raise SystemExit(f"vst3-presets: no single audio module class in {path}")
    return info["Factory Info"]["Vendor"], audio[0]["Name"], audio[0]["CID"]


def preset_file(class_id, component_state):
    header_size = 4 + 4 + 32 + 8
    chunk_list_offset = header_size + len(component_state)
    header = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", chunk_list_offset)
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(component_state))
    return header + component_state + chunk_list


def main():
    out_dir, moduleinfo, reference = sys.argv[1:4]
    vendor, name, class_id = module_info(moduleinfo)
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        listed = subprocess.run([reference, "presets"], check=True, capture_output=True, text=True, env=environment)
    presets = [line.split("\t") for line in listed.stdout.splitlines()]

    folder = os.path.join(out_dir, vendor, name)
    files = {}
    with tempfile.TemporaryDirectory() as work:
        # The tool reads the built-in values; a home of its own keeps it away from the builder's
        # presets folder all the same (it creates the folder when it starts).
        environment = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"))
        state_path = os.path.join(work, "state.bin")
        for preset_name, label in presets:
            subprocess.run([reference, "state", "--preset", preset_name, "--out", state_path], check=True, env=environment)
            files[label + ".vstpreset"] = preset_file(class_id, open(state_path, "rb").read())

    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if old.endswith(".vstpreset") and old not in files:
            os.remove(os.path.join(folder, old))
    for file_name, data in files.items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
