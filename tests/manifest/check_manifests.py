#!/usr/bin/env python3
"""Reads the files setupkit manifest writes as their tools would, for the manifest tests.

  check_manifests.py winget SCHEMAS DIR   validates each YAML file of DIR against the schema its
                                          ManifestType names; prints the files as one JSON object
                                          {ManifestType: document}
  check_manifests.py nuspec FILE          parses the package's XML; prints its metadata as
                                          {element: text}
  check_manifests.py powershell FILE...   tokenises each script (strings, here-strings, comments,
                                          brackets); prints {file: {name: value}} of its
                                          hashtable's simple entries (name = 'text' or @(numbers))

Exit status 0 when everything reads, 1 with the reasons on stderr otherwise, 77 when a Python
module is missing (the test is then skipped).
"""
import json
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

try:
    import jsonschema
    import yaml
except ImportError as error:  # the test says what to install
    print(f"missing Python module: {error.name} (python3-jsonschema, python3-yaml)", file=sys.stderr)
    sys.exit(77)


def winget(schemas, folder):
    documents, problems = {}, []
    files = sorted(pathlib.Path(folder).glob("*.yaml"))
    if not files:
        problems.append(f"{folder}: no .yaml files")
    for path in files:
        text = path.read_text(encoding="utf-8")
        # winget reads the schema's version from the header comment too.
        document = yaml.safe_load(text)
        kind, version = document.get("ManifestType"), document.get("ManifestVersion")
        schema_path = pathlib.Path(schemas) / f"v{version}" / f"manifest.{kind}.{version}.json"
        if not schema_path.is_file():
            problems.append(f"{path.name}: no schema {schema_path}")
            continue
        schema = json.loads(schema_path.read_text(encoding="utf-8"))
        validator = jsonschema.Draft7Validator(schema)
        for error in sorted(validator.iter_errors(document), key=str):
            where = "/".join(str(p) for p in error.absolute_path)
            problems.append(f"{path.name}: {where}: {error.message}")
        if f"manifest.{kind}.{version}.schema.json" not in text.splitlines()[1]:
            problems.append(f"{path.name}: the schema comment does not name {kind} {version}")
        documents[kind] = document
    return documents, problems


# PowerShell ends a single-quoted string at any of these, and doubles one to hold it.
SINGLE_QUOTES = "'\u2018\u2019\u201a\u201b"
PAIRS = {"(": ")", "{": "}", "[": "]", "@(": ")", "@{": "}", "$(": ")"}


def tokenise(text):
    """Strings as ('str', value), the rest as ('word', text); raises ValueError where a string,
    comment or bracket is not closed."""
    tokens, stack, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c == "#":
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
        elif text.startswith("<#", i):
            end = text.find("#>", i + 2)
            if end < 0:
                raise ValueError("a block comment is not closed")
            i = end + 2
        elif c in SINGLE_QUOTES:
            value, i = "", i + 1
            while True:
                if i >= len(text):
                    raise ValueError("a single-quoted string is not closed")
                if text[i] in SINGLE_QUOTES:
                    if i + 1 < len(text) and text[i + 1] in SINGLE_QUOTES:
                        value += text[i]
                        i += 2
                        continue
                    i += 1
                    break
                value += text[i]
                i += 1
            tokens.append(("str", value))
        elif c == '"':
            value, i = "", i + 1
            while True:
                if i >= len(text):
                    raise ValueError("a double-quoted string is not closed")
                if text[i] == "`":
                    value += text[i : i + 2]
                    i += 2
                    continue
                if text[i] == '"':
                    if text.startswith('""', i):
                        value += '"'
                        i += 2
                        continue
                    i += 1
                    break
                value += text[i]
                i += 1
            tokens.append(("str", value))
        elif text[i : i + 2] in PAIRS:
            stack.append(PAIRS[text[i : i + 2]])
            tokens.append(("word", text[i : i + 2]))
            i += 2
        elif c in PAIRS:
            stack.append(PAIRS[c])
            tokens.append(("word", c))
            i += 1
        elif c in ")}]":
            if not stack or stack.pop() != c:
                raise ValueError(f"an unexpected '{c}' at offset {i}")
            tokens.append(("word", c))
            i += 1
        elif c.isspace():
            if c == "\n":
                tokens.append(("word", "\n"))
            i += 1
        else:
            m = re.compile(r"[^\s'\"\u2018\u2019\u201a\u201b(){}\[\]#]+").match(text, i)
            tokens.append(("word", m.group(0)))
            i = m.end()
    if stack:
        raise ValueError(f"'{stack[-1]}' is missing at the end")
    return tokens


def entries(tokens):
    """name = 'text' and name = @(1, 2) lines, as PowerShell's hashtable holds them."""
    found, i = {}, 0
    while i + 2 < len(tokens):
        (k1, name), (k2, eq), (k3, value) = tokens[i : i + 3]
        if k1 == "word" and k2 == "word" and eq == "=" and re.fullmatch(r"\w+", name):
            if k3 == "str":
                found[name] = value
            elif value == "@(":
                end = tokens.index(("word", ")"), i + 3)
                found[name] = [int(w.strip(",")) for _, w in tokens[i + 3 : end] if w.strip(",")]
        i += 1
    return found


def main(argv):
    if len(argv) == 4 and argv[1] == "winget":
        documents, problems = winget(argv[2], argv[3])
        output = documents
    elif len(argv) == 3 and argv[1] == "nuspec":
        problems = []
        try:
            metadata = ElementTree.parse(argv[2]).getroot().find("{*}metadata")
            output = {child.tag.split("}")[-1]: child.text for child in metadata}
        except ElementTree.ParseError as error:
            output = {}
            problems.append(f"{argv[2]}: {error}")
    elif len(argv) >= 3 and argv[1] == "powershell":
        output, problems = {}, []
        for name in argv[2:]:
            try:
                output[name] = entries(tokenise(pathlib.Path(name).read_text(encoding="utf-8")))
            except ValueError as error:
                problems.append(f"{name}: {error}")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for problem in problems:
        print(problem, file=sys.stderr)
    print(json.dumps(output, ensure_ascii=False))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
