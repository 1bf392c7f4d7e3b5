#!/usr/bin/env python3
"""Fails when a file includes a project header its room may not include.

A room is a folder with a README.md; a source file belongs to the nearest one above it. The
README's line "May include: `a/`, `b/c.h`, `d/` (only in `sub/file.cpp`)." names what the room's
files may include besides the room itself: each item is a prefix of the included name, and an
item followed by "(only in `FILE`)" holds for that file of the room (relative to the room) alone.
"May include: nothing else." names nothing. The line is the rule's one home; this script only
reads it.

A bare name ("x.h") is a header of the includer's own folder, or one from outside the project
(a library's, a generated one); one that lives elsewhere in the project (the platform's
stream_bytes.h) is checked like its path, and a room may name it bare.

    scripts/check-includes.py [ROOT]    (default: the top of this checkout)
"""
import pathlib
import re
import sys

TOPS = ("bootstrap", "tools", "kit", "engines")
SOURCES = (".h", ".c", ".cpp", ".in")
LINE = re.compile(r"^May include:(.*)$", re.M)
ITEM = re.compile(r"`([^`]+)`(?:\s*\(only in `([^`]+)`\))?")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else __file__).resolve()
if len(sys.argv) <= 1:
    root = root.parent.parent
problems = []
unmapped = set()


def room_of(rel):
    """The nearest folder above rel (a posix path from the top) that holds a README.md."""
    parts = rel.split("/")[:-1]
    while parts:
        folder = "/".join(parts) + "/"
        if (root / folder / "README.md").is_file():
            return folder
        parts.pop()
    return None


rules = {}  # room -> [(prefix, file or None)]


def rules_of(room):
    if room not in rules:
        readme = room + "README.md"
        lines = LINE.findall((root / readme).read_text(errors="replace"))
        if len(lines) != 1:
            problems.append(f"{readme}: needs exactly one line \"May include: `prefix/`, ...\" "
                            f"(or \"May include: nothing else.\"), has {len(lines)}")
            rules[room] = None
        else:
            rules[room] = ITEM.findall(lines[0])
    return rules[room]


sources = sorted(p for top in TOPS for p in (root / top).rglob("*")
                 if p.is_file() and p.suffix in SOURCES)
by_name = {}
for path in sources:
    by_name.setdefault(path.name, []).append(path.relative_to(root).as_posix())

for path in sources:
    rel = path.relative_to(root).as_posix()
    room = room_of(rel)
    if room is None:
        folder = rel.rsplit("/", 1)[0] + "/"
        if folder not in unmapped:
            unmapped.add(folder)
            problems.append(f"{folder}: no README.md here or above says what the folder holds "
                            "and what it may include; write one with a \"May include:\" line")
        continue
    allowed = rules_of(room)
    if allowed is None:
        continue
    prefixes = [p for p, only in allowed if not only or rel == room + only]
    folder = rel.rsplit("/", 1)[0] + "/"
    for name in INCLUDE.findall(path.read_text(errors="replace")):
        if "/" in name:
            candidates = [name]
        else:
            found = by_name.get(name, [])
            if name in prefixes or not found or folder + name in found:
                continue  # allowed bare, from outside the project, or the folder's own
            candidates = found
        if any(room_of(c) == room or any(c.startswith(p) for p in prefixes)
               for c in candidates):
            continue
        problems.append(f"{rel}: includes \"{name}\", which {room} may not include (see "
                        f"{room}README.md); move the code, or make what it needs part of a "
                        "room it may include")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
