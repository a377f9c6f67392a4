#!/usr/bin/env python3
"""Writes a small PE library for the test bench's tool tests: headers, one section holding an
export table, nothing that runs.

  fake_pe.py OUT [--pe32] [--export NAME[=FORWARDER]]...

--pe32 writes a 32-bit (x86) image instead of a 64-bit (x64) one. An export with a forwarder
("dxgi.CreateDXGIFactory", or a full path) forwards to it; one without points at code outside the
export table, as an export of the library's own does.
"""
import struct
import sys

SECTION_RVA = 0x1000
SECTION_RAW = 0x200
CODE_RVA = 0x2000


def export_section(exports):
    count = len(exports)
    directory = 40
    functions = directory
    names = functions + 4 * count
    ordinals = names + 4 * count
    strings = ordinals + 2 * count
    blob = b""

    def place(text):
        nonlocal blob
        at = strings + len(blob)
        blob += text.encode() + b"\0"
        return SECTION_RVA + at

    dll_name = place("fake.dll")
    name_rvas, function_rvas = [], []
    for name, forwarder in exports:
        name_rvas.append(place(name))
        function_rvas.append(place(forwarder) if forwarder else CODE_RVA)
    size = strings + len(blob)
    data = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, dll_name, 1, count, count, SECTION_RVA + functions,
                       SECTION_RVA + names, SECTION_RVA + ordinals)
    data += b"".join(struct.pack("<I", rva) for rva in function_rvas)
    data += b"".join(struct.pack("<I", rva) for rva in name_rvas)
    data += b"".join(struct.pack("<H", i) for i in range(count))
    data += blob
    return data, size


def build(exports, pe32):
    section, export_size = export_section(exports)
    raw_size = (len(section) + 0x1FF) & ~0x1FF
    magic, machine = (0x10B, 0x14C) if pe32 else (0x20B, 0x8664)
    standard = struct.pack("<HBBIIIII", magic, 1, 0, 0, raw_size, 0, 0, SECTION_RVA)
    if pe32:
        standard += struct.pack("<I", SECTION_RVA)  # BaseOfData
        windows = struct.pack("<IIIHHHHHHIIIIHHIIIIII", 0x10000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                              SECTION_RVA + 0x2000, SECTION_RAW, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    else:
        windows = struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x180000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                              SECTION_RVA + 0x2000, SECTION_RAW, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    directories = struct.pack("<II", SECTION_RVA, export_size) + b"\0" * 8 * 15
    optional = standard + windows + directories
    coff = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, len(optional), 0x2022)
    section_header = struct.pack("<8sIIIIIIHHI", b".rdata", len(section), SECTION_RVA, raw_size, SECTION_RAW, 0, 0,
                                 0, 0, 0x40000040)
    headers = b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40) + b"PE\0\0" + coff + optional + section_header
    return headers.ljust(SECTION_RAW, b"\0") + section.ljust(raw_size, b"\0")


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        sys.exit(__doc__)
    exports, pe32 = [], False
    args = iter(argv[2:])
    for arg in args:
        if arg == "--pe32":
            pe32 = True
        elif arg == "--export":
            name, _, forwarder = next(args).partition("=")
            exports.append((name, forwarder))
        else:
            sys.exit(f"fake_pe.py: unknown argument {arg}")
    with open(argv[1], "wb") as out:
        out.write(build(exports, pe32))


if __name__ == "__main__":
    main(sys.argv)
