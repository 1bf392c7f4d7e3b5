#!/usr/bin/env python3
"""Moves a PE image's headers up behind a minimal DOS header, in place.

The linker puts its 64-byte DOS program and the PE headers of a small program just past 512
bytes, so the headers take two file-alignment blocks where one would do. This replaces the DOS
program by five bytes inside the DOS header itself (exit with status 1 when run under DOS),
moves the PE headers to offset 0x40, and shifts every section's raw data down by the block saved.
Addresses in memory (RVAs) do not change, so code, imports, resources and relocations stay as
they are; the checksum is computed again. An image whose headers already fit is left unchanged.
"""
import struct
import sys

DOS_HEADER_SIZE = 0x40
# mov ax, 4C01h; int 21h
DOS_EXIT = b"\xb8\x01\x4c\xcd\x21"


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def pe_checksum(data, checksum_offset):
    total = 0
    for offset in range(0, len(data) - 1, 2):
        if checksum_offset <= offset < checksum_offset + 4:
            continue
        total += u16(data, offset)
        total = (total & 0xFFFF) + (total >> 16)
    if len(data) % 2:
        total += data[-1]
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def compact(image):
    if image[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = u32(image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    sections = u16(image, pe + 6)
    optional_size = u16(image, pe + 20)
    optional = pe + 24
    if u16(image, optional) != 0x10B:
        raise ValueError("not a PE32 image")
    file_alignment = u32(image, optional + 36)
    old_headers = u32(image, optional + 60)
    headers_length = 4 + 20 + optional_size + 40 * sections
    new_headers = -(-(DOS_HEADER_SIZE + headers_length) // file_alignment) * file_alignment
    if new_headers >= old_headers:
        return image
    shift = old_headers - new_headers
    # Nothing but the headers may lie in the bytes that go, and no table may point into them.
    if any(image[pe + headers_length:old_headers]):
        raise ValueError("data between the headers and the first section")
    directories = u32(image, optional + 92)
    if directories > 4 and u32(image, optional + 96 + 4 * 8):
        raise ValueError("the image carries a certificate table")

    dos = bytearray(DOS_HEADER_SIZE)
    struct.pack_into("<2sHHHHHHHHHHHH", dos, 0, b"MZ",
                     DOS_HEADER_SIZE,  # bytes in the last (only) page of the DOS file
                     1,                # pages
                     0,                # relocations
                     2,                # header paragraphs: the DOS code starts at 0x20
                     0, 0xFFFF,        # memory: minimum, maximum
                     0, 0x100,         # stack segment and pointer
                     0,                # checksum
                     0, 0,             # entry: ip, cs
                     DOS_HEADER_SIZE)  # relocation table offset (none)
    dos[0x20:0x20 + len(DOS_EXIT)] = DOS_EXIT
    struct.pack_into("<I", dos, 0x3C, DOS_HEADER_SIZE)

    headers = bytearray(image[pe:pe + headers_length])
    struct.pack_into("<I", headers, 24 + 60, new_headers)
    table = 24 + optional_size
    for index in range(sections):
        raw_pointer = table + 40 * index + 20
        pointer = u32(headers, raw_pointer)
        if pointer:
            struct.pack_into("<I", headers, raw_pointer, pointer - shift)

    out = bytearray(dos) + headers
    out += bytes(new_headers - len(out))
    out += image[old_headers:]
    checksum_offset = DOS_HEADER_SIZE + 24 + 64
    struct.pack_into("<I", out, checksum_offset, pe_checksum(out, checksum_offset))
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: compact_pe_headers.py IMAGE")
    path = sys.argv[1]
    with open(path, "rb") as f:
        image = f.read()
    try:
        result = compact(image)
    except ValueError as error:
        sys.exit(f"compact_pe_headers.py: {path}: {error}")
    if result != image:
        with open(path, "wb") as f:
            f.write(result)


if __name__ == "__main__":
    main()
