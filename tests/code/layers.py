#!/usr/bin/env python3
"""The layers of the code: each folder under src/ includes only from the folders below it.

    src/dsp                                signal processing, nothing else of ours
    src/presets, src/update                parameter table, state, presets; the update check
    src/processor                          the plug-in face (and the editor it creates)
    src/lookandfeel, src/components        drawing and controls, fed by narrow sources
    src/editor                             the window
    src/formats, src/standalone            entry points

Prints every include that points up or sideways and exits 1 if there is one.
usage: layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

ALLOWED = {
    "dsp": {"dsp"},
    "presets": {"presets", "dsp"},
    "update": {"update"},
    # The framework's processor creates its editor: that one include points up.
    "processor": {"processor", "dsp", "presets", "update", "editor"},
    "lookandfeel": {"lookandfeel", "dsp"},
    "components": {"components", "lookandfeel", "dsp", "presets", "update"},
    "editor": {"editor", "components", "lookandfeel", "processor", "presets", "update", "dsp"},
    "formats": {"formats", "processor", "presets", "dsp", "update"},
    "standalone": {"standalone", "processor", "presets", "update", "dsp"},
}
UPWARD_EXCEPTIONS = {("processor", "editor/VeltraneAudioProcessorEditor.h")}

include = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([^"]+)"', re.M)


def main() -> int:
    src = pathlib.Path(sys.argv[1]) / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(src).parts[0]
        allowed = ALLOWED.get(layer)
        if allowed is None:
            faults.append(f"{path}: folder {layer!r} has no place in the layers")
            continue
        for folder, rest in include.findall(path.read_text(encoding="utf-8")):
            if folder not in allowed:
                faults.append(f"{path.relative_to(src.parent)}: includes {folder}/{rest}")
            elif layer == "processor" and folder == "editor" and (layer, f"{folder}/{rest}") not in UPWARD_EXCEPTIONS:
                faults.append(f"{path.relative_to(src.parent)}: includes {folder}/{rest}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
