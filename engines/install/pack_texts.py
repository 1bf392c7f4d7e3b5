#!/usr/bin/env python3
"""Packs the engine's tables of texts into one .lzma stream, as a C array.

    pack_texts.py OUTPUT.c kit/include/setupkit/texts.h texts/de.c texts/fr.c ...

The stream holds, language by language, English first (from the kit's list of keys) and then
the tables in the order given, every key's text in the order of that list, each followed by a 0
byte.
"""
import lzma
import re
import sys

LITERAL = r'"(?:[^"\\]|\\.)*"'
ESCAPES = {"n": "\n", "\\": "\\", '"': '"'}


def text_of(literals):
    joined = "".join(re.findall(LITERAL, literals))
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', joined)
    return re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], "".join(parts))


def main():
    output, header, tables = sys.argv[1], sys.argv[2], sys.argv[3:]
    source = open(header, encoding="utf-8").read()
    block = source[source.index("#define SETUPKIT_TEXTS(X)"):source.index("#define SETUPKIT_TEXT_KEY")]
    block = block.replace("\\\n", "\n")
    english = {m.group(1): text_of(m.group(2)) for m in
               re.finditer(r"X\((\w+),\s*((?:%s\s*)+)\)" % LITERAL, block)}
    keys = re.findall(r"X\((\w+),", block)
    data = bytearray()
    for key in keys:
        if key not in english:
            sys.exit(f"{header}: no English text for {key}")
        data += english[key].encode("utf-8") + b"\0"
    for table in tables:
        text = open(table, encoding="utf-8").read()
        found = {m.group(1): text_of(m.group(2)) for m in
                 re.finditer(r"\[Text(\w+)\]\s*=\s*((?:%s\s*)+)," % LITERAL, text)}
        for key in keys:
            if key not in found:
                sys.exit(f"{table}: no text for {key}")
            data += found[key].encode("utf-8") + b"\0"
    packed = lzma.compress(bytes(data), format=lzma.FORMAT_ALONE,
                           filters=[{"id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME,
                                     "lc": 3, "lp": 0, "pb": 0}])
    # The header's size is left unknown (and an end mark written); the engine wants it known.
    packed = packed[:5] + len(data).to_bytes(8, "little") + packed[13:]
    lines = [", ".join(str(b) for b in packed[i:i + 24]) for i in range(0, len(packed), 24)]
    with open(output, "w", encoding="ascii") as out:
        out.write("/* Made by engines/install/pack_texts.py from the tables of texts. */\n")
        out.write("#include <stddef.h>\n\n")
        out.write("const unsigned char PackedTexts[] = {\n  " + ",\n  ".join(lines) + "};\n")
        out.write("const size_t PackedTextsSize = sizeof PackedTexts;\n")
        out.write(f"const size_t PackedTextsExpanded = {len(data)};\n")


if __name__ == "__main__":
    main()
