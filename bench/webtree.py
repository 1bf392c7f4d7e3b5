#!/usr/bin/env python3
"""Writes a tree of small files shaped like a built web application: scripts, style sheets,
pages, JSON (data, locales, package manifests), SVG icons and small PNG images, spread over
nested folders the way a bundler and a package manager leave them.

    webtree.py OUT [--files N] [--seed S]

The same N and S always give the same bytes, so every tool in a comparison gets one tree.
"""
import argparse
import json
import os
import random
import struct
import sys
import zlib

WORDS = ("app user item list view state data value error event handler request response "
         "config route page module render update component props store action filter query "
         "result index style theme button input form label header footer layout content "
         "image icon token session cache buffer stream window document element node child "
         "parent option select submit cancel loading ready active hidden visible").split()
IDENTIFIERS = [a + b.capitalize() for a in WORDS[:30] for b in WORDS[30:60]]


def sentence(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def script(rng, size):
    lines = ["'use strict';",
             f"import {{ {rng.choice(IDENTIFIERS)} }} from './{rng.choice(WORDS)}.js';"]
    while sum(len(line) + 1 for line in lines) < size:
        name, arg = rng.choice(IDENTIFIERS), rng.choice(WORDS)
        lines += [f"export function {name}({arg}, options = {{}}) {{",
                  f"  const {rng.choice(WORDS)} = {arg}?.{rng.choice(WORDS)}"
                  f" ?? {rng.randint(0, 999)};",
                  f"  if (!{arg}) throw new Error('{sentence(rng, 4)}');",
                  f"  return {{ ...options, {rng.choice(WORDS)}:"
                  f" {arg}.{rng.choice(IDENTIFIERS)}() }};",
                  "}", ""]
    return "\n".join(lines).encode()


def stylesheet(rng, size):
    rules = []
    while sum(len(rule) for rule in rules) < size:
        rules.append(f".{rng.choice(WORDS)}-{rng.choice(WORDS)} {{\n"
                     f"  color: #{rng.randrange(1 << 24):06x};\n"
                     f"  margin: {rng.randint(0, 32)}px {rng.randint(0, 32)}px;\n"
                     f"  display: {rng.choice(('flex', 'block', 'grid', 'none'))};\n}}\n")
    return "".join(rules).encode()


def page(rng, size):
    body = []
    while sum(len(part) for part in body) < size:
        body.append(f'  <div class="{rng.choice(WORDS)}"><h2>{sentence(rng, 3)}</h2>'
                    f"<p>{sentence(rng, rng.randint(8, 30))}</p></div>\n")
    return (f"<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\">"
            f"<title>{sentence(rng, 2)}</title></head>\n<body>\n{''.join(body)}</body>\n"
            "</html>\n").encode()


def data(rng, size):
    records = []
    while len(json.dumps(records)) < size:
        records.append({"id": rng.randrange(10**6), "name": sentence(rng, 2),
                        "active": rng.random() < 0.5, "score": round(rng.random() * 100, 2),
                        "tags": [rng.choice(WORDS) for _ in range(rng.randint(0, 4))]})
    return json.dumps(records, indent=2).encode()


def locale(rng, size):
    strings = {}
    while len(json.dumps(strings)) < size:
        strings[f"{rng.choice(WORDS)}.{rng.choice(IDENTIFIERS)}"] = sentence(rng, rng.randint(2, 9))
    return json.dumps(strings, indent=2, sort_keys=True).encode()


def manifest(rng, _size):
    return json.dumps({"name": f"@{rng.choice(WORDS)}/{rng.choice(WORDS)}-{rng.choice(WORDS)}",
                       "version": f"{rng.randint(0, 9)}.{rng.randint(0, 30)}.{rng.randint(0, 99)}",
                       "main": "index.js", "license": "MIT",
                       "dependencies": {rng.choice(WORDS): f"^{rng.randint(1, 9)}.0.0"
                                        for _ in range(rng.randint(0, 6))}}, indent=2).encode()


def icon(rng, _size):
    paths = "".join(f'<path d="M{rng.randint(0, 24)} {rng.randint(0, 24)}L{rng.randint(0, 24)} '
                    f'{rng.randint(0, 24)}" stroke="#{rng.randrange(1 << 24):06x}"/>'
                    for _ in range(rng.randint(2, 12)))
    return f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">{paths}</svg>\n'.encode()


def png(rng, _size):
    """A small RGB image: a few flat bands and some noise, deflated as image files are."""
    width, height = rng.choice((16, 24, 32, 48, 64)), rng.choice((16, 24, 32, 48, 64))
    colours = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(rng.randint(2, 5))]
    rows = b""
    for y in range(height):
        band = colours[y * len(colours) // height]
        pixels = bytearray(band * width)
        for _ in range(width // 4):
            pixels[rng.randrange(len(pixels))] = rng.randrange(256)
        rows += b"\0" + bytes(pixels)

    def chunk(kind, body):
        crc = zlib.crc32(kind + body)
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# (extension, writer, weight, typical size in bytes)
KINDS = [("js", script, 30, 3000), ("css", stylesheet, 8, 1500), ("html", page, 6, 2500),
         ("json", data, 10, 2000), ("json", locale, 6, 1500), ("svg", icon, 15, 0),
         ("png", png, 15, 0), ("md", page, 4, 1200), ("d.ts", script, 6, 800)]


def folders(rng, count):
    roots = ["static/js", "static/css", "static/media", "locales", "assets/icons", "assets/img"]
    result = list(roots)
    while len(result) < count:
        package = f"node_modules/{rng.choice(WORDS)}-{rng.choice(WORDS)}{rng.randint(0, 99)}"
        result += [package, package + "/dist", package + "/lib/" + rng.choice(WORDS)]
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    places = folders(rng, max(8, args.files // 25))
    weights = [kind[2] for kind in KINDS]
    # Every package folder holds its manifest; the rest are drawn by weight.
    jobs = [(f"{folder}/package.json", manifest, 0) for folder in places
            if folder.startswith("node_modules/") and folder.count("/") == 1][:args.files]
    written = {path for path, _, _ in jobs}
    while len(jobs) < args.files:
        ext, writer, _, size = rng.choices(KINDS, weights)[0]
        name = f"{rng.choice(places)}/{rng.choice(IDENTIFIERS)}"
        while f"{name}.{ext}" in written:
            name += f"-{len(jobs)}"
        written.add(f"{name}.{ext}")
        jobs.append((f"{name}.{ext}", writer, size))
    total = 0
    for path, writer, size in jobs:
        body = writer(rng, int(rng.lognormvariate(0, 0.8) * size) if size else 0)
        if path.endswith(".md"):
            body = body.replace(b"<", b"").replace(b">", b"")
        os.makedirs(os.path.dirname(os.path.join(args.out, path)), exist_ok=True)
        with open(os.path.join(args.out, path), "wb") as f:
            f.write(body)
        total += len(body)
    print(f"webtree: {args.files} files, {total} bytes in {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
