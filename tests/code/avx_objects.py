#!/usr/bin/env python3
"""The files built with AVX flags define nothing that code on other processors could run.

Their code runs only where the processor has AVX (chosen at run time). An object built with AVX
flags must therefore not define a shared (weak) copy of an inline function, which the linker could
pick for the whole program, nor a static initialiser, which runs at load on every processor.

usage: avx_objects.py OBJECT...   (the shared library's objects; those of *Avx.cpp are checked)
"""
import subprocess
import sys

# The one weak symbol every C++ object with exception tables carries; it holds an address, no code.
HARMLESS = {"DW.ref.__gxx_personality_v0"}


def main() -> int:
    objects = [path for path in sys.argv[1:] if path.endswith("Avx.cpp.o")]
    if not objects:
        print("no object of a file built with AVX flags among the arguments")
        return 1
    faults = []
    for path in objects:
        symbols = subprocess.run(["nm", "--defined-only", path], check=True, capture_output=True, text=True).stdout
        for line in symbols.splitlines():
            parts = line.split()
            if len(parts) >= 3 and parts[1] in ("W", "V", "u", "w", "v") and parts[2] not in HARMLESS:
                faults.append(f"{path}: shared symbol {parts[2]} ({parts[1]})")
        sections = subprocess.run(["objdump", "-h", path], check=True, capture_output=True, text=True).stdout
        for name in (".init_array", ".ctors", ".preinit_array"):
            if name in sections:
                faults.append(f"{path}: static initialiser ({name})")
    for fault in faults:
        print(fault)
    print(f"checked {len(objects)} objects")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
