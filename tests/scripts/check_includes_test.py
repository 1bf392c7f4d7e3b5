#!/usr/bin/env python3
"""scripts/check-includes.py over small trees: each case writes the READMEs and sources it needs
and names the problems the script must report (none: it passes)."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"

ROOMS = {
    "bootstrap/core/README.md": "Pure code.\n\nMay include: `stream_bytes.h`.\n",
    "bootstrap/run/README.md": "The run.\n\nMay include: `bootstrap/core/`.\n",
    "bootstrap/platform/README.md":
        "The platform.\n\nMay include: `bootstrap/core/`, "
        "`bootstrap/run/run.h` (only in `win32/entry.cpp`).\n",
    "bootstrap/platform/posix/stream_bytes.h": "",
    "bootstrap/run/run.h": "",
    "engines/README.md": "Engines.\n\nMay include: `setupkit/`.\n",
    "engines/install/README.md": "The install engine.\n\nMay include: `setupkit/`.\n",
}

# name, extra files, problems expected (each a piece of one line of the output)
CASES = [
    ("own room, allowed prefixes, siblings and outside headers pass", {
        "bootstrap/run/a.c": '#include "bootstrap/run/run.h"\n#include "bootstrap/core/x.h"\n'
                             '#include "sibling.h"\n#include "LzmaDec.h"\n',
        "bootstrap/run/sibling.h": "",
        "bootstrap/core/b.c": '#include "stream_bytes.h"\n',
        "bootstrap/platform/win32/entry.cpp": '#include "bootstrap/run/run.h"\n',
        "engines/install/c.c": '#include "engines/install/d.h"\n#include "setupkit/engine.h"\n',
    }, []),
    ("a prefix the room does not name", {
        "bootstrap/core/b.c": '#include "bootstrap/run/run.h"\n',
    }, ['bootstrap/core/b.c: includes "bootstrap/run/run.h", which bootstrap/core/ may not']),
    ("a file-specific item holds for that file alone", {
        "bootstrap/platform/win32/other.cpp": '#include "bootstrap/run/run.h"\n',
    }, ['bootstrap/platform/win32/other.cpp: includes "bootstrap/run/run.h"']),
    ("a bare name of another folder is checked like its path", {
        "bootstrap/run/a.c": '#include "stream_bytes.h"\n',
    }, ['bootstrap/run/a.c: includes "stream_bytes.h"']),
    ("the parent room is not a nested room's own", {
        "engines/sample.c": '#include "engines/install/d.h"\n',
        "engines/install/e.c": '#include "engines/sample.h"\n',
    }, ['engines/sample.c: includes "engines/install/d.h"',
        'engines/install/e.c: includes "engines/sample.h"']),
    ("a room without its line, or without a README", {
        "tools/README.md": "The tools.\n",
        "tools/pe/f.cpp": "",
        "kit/g.c": "",
    }, ["tools/README.md: needs exactly one line", "kit/: no README.md"]),
]


def run(extra):
    with tempfile.TemporaryDirectory() as top:
        for rel, text in {**ROOMS, **extra}.items():
            path = pathlib.Path(top, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(SCRIPT), top], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


failed = 0
for name, extra, expected in CASES:
    status, lines = run(extra)
    missing = [e for e in expected if not any(e in line for line in lines)]
    if status != (1 if expected else 0) or missing or len(lines) != len(expected):
        failed += 1
        print(f"FAILED: {name}: status {status}, output:\n  " + "\n  ".join(lines)
              + ("\n  missing: " + "; ".join(missing) if missing else ""))
print(f"{len(CASES) - failed} of {len(CASES)} cases pass")
sys.exit(1 if failed else 0)
