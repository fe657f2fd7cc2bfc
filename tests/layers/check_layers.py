#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

    check_layers.py SRC_DIR

The layers, lowest first: common, conf, model, db, source, select, map,
render, report; the driver (the files directly in SRC_DIR) sits on top of
them all. A layer may include its own headers and those of the layers below
it, never one above: records know nothing of the database, readers nothing
of the mapping, mappers nothing of the SQL the renderers write.
"""
import os
import re
import sys

LAYERS = ["common", "conf", "model", "db", "source", "select", "map", "render", "report"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main(src):
    rank = {name: i for i, name in enumerate(LAYERS)}
    upward = []
    checked = 0
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(src, layer)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                checked += 1
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and rank.get(m.group(1), -1) > rank[layer]:
                            upward.append(f"{path}:{number}: {layer} includes {line.strip()}")
    for line in upward:
        print(line)
    print(f"{checked} files checked, {len(upward)} includes point up a layer")
    return 1 if upward or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
