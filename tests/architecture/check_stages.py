#!/usr/bin/env python3
"""Fails when a stage of the converter includes a later stage, or another stage's header
other than its public one: the stages' arrows point only downwards."""
import pathlib
import re
import sys

# Each folder with the folders it may include, in the order of the pipeline.
ORDER = ["base", "sources", "operations", "pixels", "packing", "output", "driver"]
FRONTS = {"cli": ORDER, "web": ORDER + ["cli"], "platform": ["base", "sources", "packing"],
          "shell": ["base", "sources", "packing", "output", "platform"]}
PUBLIC = {"sources": "sources/Sources.h", "operations": "operations/Operations.h",
          "pixels": "pixels/Pixels.h", "packing": "packing/Packing.h",
          "output": "output/Output.h", "driver": "driver/Driver.h"}

root = pathlib.Path(sys.argv[1])
faults = []
for folder in ORDER + list(FRONTS):
    allowed = ORDER[:ORDER.index(folder)] if folder in ORDER else FRONTS[folder]
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = re.match(r'#include "(([^/"]+)/[^"]*)"', line)
            if not match or match.group(2) == folder:
                continue
            header, other = match.group(1), match.group(2)
            where = f"{path.relative_to(root)}:{number}"
            if other not in allowed:
                faults.append(f"{where}: {folder}/ includes {header}, of a later stage")
            elif other in PUBLIC and other != "driver" and header != PUBLIC[other] \
                    and not (other == "operations" and header == "operations/Luma.h"):
                faults.append(f"{where}: {folder}/ includes {header} rather than {PUBLIC[other]}")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
