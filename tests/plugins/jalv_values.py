#!/usr/bin/env python3
"""The parameter values an LV2 host learns from the plug-in, read from jalv's dump (jalv -d).

  jalv_values.py DUMP DESCRIBE.xml [--set id=value]...
      takes the patch:Set messages that the plug-in sent to jalv's user interface ("Plugin => UI"),
      the last one per parameter, and compares them with the values expected: the defaults of
      `veltrane-reference describe`, with the --set values instead where given. Every parameter
      must have been sent, with the value expected and the type the plug-in's turtle declares
      (an integer for a choice, a Boolean for a switch, a float otherwise). Prints one line per
      parameter; exit status 1 on any difference.
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree

MESSAGE = re.compile(r"^## (Plugin => UI|UI => Plugin) \(\d+ bytes\) ##$", re.M)
PATCH_SET = re.compile(
    r"a patch:Set ;\s*patch:property <[^>]*:(?P<id>[A-Za-z0-9_]+)> ;\s*patch:value (?P<value>\S+) \.")
TYPED = re.compile(r'^"(?P<text>[^"]*)"\^\^xsd:(?P<type>\w+)$')


def sent_values(dump):
    """{id: (type, value)} of the last patch:Set per parameter from the plug-in to the interface."""
    values = {}
    parts = MESSAGE.split(dump)
    # parts: text before the first header, then (direction, body) pairs
    for direction, body in zip(parts[1::2], parts[2::2]):
        if direction != "Plugin => UI":
            continue
        for match in PATCH_SET.finditer(body):
            literal = match.group("value")
            if literal in ("true", "false"):
                values[match.group("id")] = ("boolean", 1.0 if literal == "true" else 0.0)
                continue
            typed = TYPED.match(literal)
            if typed:
                values[match.group("id")] = (typed.group("type"), float(typed.group("text")))
            else:
                values[match.group("id")] = ("unknown " + literal, None)
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dump")
    parser.add_argument("describe")
    parser.add_argument("--set", action="append", default=[])
    args = parser.parse_args()

    with open(args.dump, encoding="utf-8", errors="replace") as f:
        sent = sent_values(f.read())

    expected_type = {"bool": "boolean", "choice": "int", "float": "float"}
    failures = 0
    parameters = ElementTree.parse(args.describe).getroot().findall("PARAMETER")
    settings = dict(s.split("=", 1) for s in args.set)
    unknown = set(settings) - {p.get("id") for p in parameters}
    if unknown:
        print("unknown parameters in --set: " + ", ".join(sorted(unknown)))
        return 1

    for parameter in parameters:
        identifier = parameter.get("id")
        want = float(settings.get(identifier, parameter.get("default")))
        want_type = expected_type[parameter.get("kind")]
        if identifier not in sent:
            print(f"FAILED {identifier}: the plug-in sent no value (expected {want:g})")
            failures += 1
            continue
        got_type, got = sent[identifier]
        tolerance = 1e-5 * max(1.0, abs(want))
        if got_type != want_type or got is None or abs(got - want) > tolerance:
            print(f"FAILED {identifier}: sent {got} as {got_type}, expected {want:g} as {want_type}")
            failures += 1
        else:
            print(f"ok {identifier} = {got:g} ({got_type})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
