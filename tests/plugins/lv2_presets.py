#!/usr/bin/env python3
"""The LV2 bundle's presets against the processor's own.

  lv2_presets.py MANIFEST.ttl LV2INFO.txt VELTRANE_REFERENCE

The bundle must list "Default" and every built-in preset (veltrane-reference presets gives their
names and the labels the preset menu shows) as pset:Preset, each exactly once under its label and
no preset without one; each preset's StateString must be the state block the processor writes for
that preset (veltrane-reference state --text --preset NAME); and lv2info must list exactly those
labels. Prints one line per preset; exit status 1 on any difference.
"""
import re
import subprocess
import sys
import tempfile
import os

PRESET = re.compile(
    r"<(?P<uri>[^>]+)>\s*a pset:Preset ;\s*lv2:appliesTo <[^>]+> ;\s*rdfs:label \"(?P<label>(?:[^\"\\]|\\.)*)\" ;"
    r"\s*state:state \[\s*<[^>]+:StateString> \"(?P<state>[^\"]*)\" ;\s*\] \.")


def main():
    manifest_path, lv2info_path, reference = sys.argv[1:4]
    manifest = open(manifest_path, encoding="utf-8").read()
    lv2info = open(lv2info_path, encoding="utf-8").read()
    failures = 0

    expected = [line.split("\t") for line in
                subprocess.run([reference, "presets"], check=True, capture_output=True, text=True).stdout.splitlines()]
    found = {}
    for match in PRESET.finditer(manifest):
        found.setdefault(match.group("label"), []).append(match.group("state"))

    # Every subject typed pset:Preset is one of those parsed above: nothing unlabelled or different.
    subjects = len(re.findall(r"\ba pset:Preset\b", manifest))
    parsed = sum(len(states) for states in found.values())
    if subjects != parsed or subjects != len(expected):
        print(f"FAILED: {subjects} presets in the manifest, {parsed} readable, {len(expected)} expected")
        failures += 1

    with tempfile.TemporaryDirectory() as work:
        for name, label in expected:
            states = found.get(label, [])
            if len(states) != 1:
                print(f"FAILED: {label!r}: {len(states)} presets with this label")
                failures += 1
                continue
            out = os.path.join(work, "state.txt")
            subprocess.run([reference, "state", "--text", "--preset", name, "--out", out], check=True)
            if open(out, encoding="utf-8").read() != states[0]:
                print(f"FAILED: {label!r}: the state is not the one the processor writes for {name!r}")
                failures += 1
            else:
                print(f"ok {label!r}: the state block of {name!r}")

    section = re.search(r"\tPresets: *\n((?:\t +\S.*\n)*)", lv2info)
    listed = sorted(line.strip() for line in section.group(1).splitlines()) if section else []
    if listed != sorted(label for _, label in expected):
        print(f"FAILED: lv2info lists {listed}")
        failures += 1

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
