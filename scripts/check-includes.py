#!/usr/bin/env python3
"""Fails when a file includes a project header its room may not include.

The rooms and what each may include are those of bootstrap/*/README.md and tools/README.md.
"""
import pathlib
import re
import sys

# room prefix -> the prefixes its files may include (besides their own room).
RULES = {
    "bootstrap/core/": ["bootstrap/core/", "stream_bytes.h"],
    "bootstrap/run/": ["bootstrap/core/", "bootstrap/platform/platform.h"],
    "bootstrap/platform/": ["bootstrap/core/", "bootstrap/platform/"],
    "tools/codec/": ["bootstrap/core/"],
    "tools/pe/": ["bootstrap/core/"],
    "tools/host/": ["bootstrap/core/"],
    "tools/package/": ["bootstrap/core/", "tools/codec/", "tools/pe/", "tools/host/"],
    "tools/payload/": ["bootstrap/core/", "tools/pe/", "tools/host/", "tools/package/",
                       "kit/payload/", "setupkit/"],
    "tools/cli/": ["bootstrap/core/", "tools/", "setupkit/version.h"],
}
# The program's entry starts the run.
EXCEPTIONS = {"bootstrap/platform/win32/entry_win32.cpp": ["bootstrap/run/run.h"]}

root = pathlib.Path(__file__).resolve().parent.parent
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
bad = 0
for room, allowed in RULES.items():
    for path in sorted((root / room).rglob("*")):
        if path.suffix not in (".h", ".c", ".cpp", ".in"):
            continue
        rel = path.relative_to(root).as_posix()
        for name in include.findall(path.read_text(errors="replace")):
            if "/" not in name and name != "stream_bytes.h":
                continue  # a generated or sibling header of the same folder
            ok = name.startswith(room) or any(name.startswith(a) for a in allowed)
            ok = ok or name in EXCEPTIONS.get(rel, [])
            if not ok:
                print(f"{rel}: includes \"{name}\", which {room} may not include "
                      f"(see {room + 'README.md' if room.startswith('bootstrap') else 'tools/README.md'}); "
                      "move the code or the header")
                bad += 1
sys.exit(1 if bad else 0)
