#!/usr/bin/env python3
"""What the LV2 plug-in's turtle tells hosts about each parameter, against the processor's own table.

  turtle_parameters.py DSP.ttl DESCRIBE.xml UNITS.ttl
      reads the plug-in's dsp.ttl and the LV2 units vocabulary (through sordi, as N-Triples) and
      `veltrane-reference describe`. For every parameter: its value type (atom:Int for a choice,
      atom:Bool for a switch, atom:Float otherwise); for choices and switches, scale points at both
      ends of the range labelled with the processor's texts for them ("DOWN"/"UP", "Off"/"On", ...);
      for a parameter with a unit label, a units:unit whose symbol (the vocabulary's for a standard
      unit, the unit's own otherwise) is that label; no unit for a parameter without one. Prints one
      line per parameter; exit status 1 on any difference.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

ATOM = "http://lv2plug.in/ns/ext/atom#"
LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
URI = "https://corvalle.invalid/plugins/veltrane:"

TRIPLE = re.compile(r'^(\S+) <([^>]*)> (.*) \.$')


def term(text):
    """An N-Triples term as a plain string: the IRI, the blank node label or the literal's text."""
    if text.startswith("<"):
        return text[1:-1]
    if text.startswith('"'):
        return re.match(r'^"((?:[^"\\]|\\.)*)"', text).group(1).replace('\\"', '"').replace("\\\\", "\\")
    return text


def triples(path):
    # sordi takes the file's own location as the base of relative references: the path must be absolute.
    text = subprocess.run(["sordi", "-o", "ntriples", os.path.abspath(path)], check=True, capture_output=True, text=True).stdout
    graph = {}
    for line in text.splitlines():
        match = TRIPLE.match(line)
        if match:
            graph.setdefault(term(match.group(1)), {}).setdefault(match.group(2), []).append(term(match.group(3)))
    return graph


def main():
    dsp, describe, units = sys.argv[1:4]
    graph = triples(dsp)
    vocabulary = triples(units)
    value_type = {"choice": ATOM + "Int", "bool": ATOM + "Bool", "float": ATOM + "Float"}
    failures = []

    for parameter in ElementTree.parse(describe).getroot().findall("PARAMETER"):
        identifier, kind, label = parameter.get("id"), parameter.get("kind"), parameter.get("label")
        node = graph.get(URI + identifier, {})
        problems = []

        if node.get(RDFS + "range") != [value_type[kind]]:
            problems.append(f"range {node.get(RDFS + 'range')}, expected {value_type[kind]}")

        points = {}
        for point in node.get(LV2 + "scalePoint", []):
            labels, values = graph.get(point, {}).get(RDFS + "label", []), graph.get(point, {}).get(RDF + "value", [])
            if len(labels) == 1 and len(values) == 1:
                points[float(values[0])] = labels[0]
        if kind in ("choice", "bool"):
            wanted = {float(parameter.get("start")): parameter.get("startText"),
                      float(parameter.get("end")): parameter.get("endText")}
            if points != wanted:
                problems.append(f"scale points {points}, expected {wanted}")

        units_given = node.get(UNITS + "unit", [])
        if label:
            symbols = [s for unit in units_given
                       for s in graph.get(unit, {}).get(UNITS + "symbol", []) + vocabulary.get(unit, {}).get(UNITS + "symbol", [])]
            if len(units_given) != 1 or symbols != [label]:
                problems.append(f"unit {units_given} with symbols {symbols}, expected one unit with the symbol {label!r}")
        elif units_given:
            problems.append(f"unit {units_given}, but the parameter has no unit label")

        if problems:
            failures.append(identifier)
            print(f"FAILED {identifier}: " + "; ".join(problems))
        else:
            described = f", unit {label!r}" if label else ""
            described += f", scale points {sorted(points.items())}" if points else ""
            print(f"ok {identifier}: {node[RDFS + 'range'][0].rsplit('#', 1)[1]}{described}")

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
