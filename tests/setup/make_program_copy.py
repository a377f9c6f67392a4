#!/usr/bin/env python3
"""Makes another build of the program folder for the setup and update tests, without compiling:
a copy whose version resources (the program's and every proxy's) carry another build number,
and whose program may name another update manifest. The program reads its build from its own
version resource, so the copy is that build to the updater, the page and "--version"; the
proxies' bytes differ, so an update refreshes the copies in games' folders.

    make_program_copy.py FROM_FOLDER TO_FOLDER [--build N|+N] [--manifest FROM_URL TO_URL]

"+N" adds N to each file's build. The build number keeps its number of digits (the version texts keep their length), and the new
manifest address is no longer than the old one (the rest of the string is zeros).
"""
import argparse
import os
import shutil
import struct
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)
KEY = "VS_VERSION_INFO".encode("utf-16-le")


def fail(text):
    sys.exit(f"make_program_copy: {text}")


def set_build(data, wanted, name):
    """The version resource with the third version field set to build, in the fixed part and in
    the texts of its string table."""
    key = data.find(KEY)
    if key < 0 or data.find(KEY, key + 1) >= 0:
        fail(f"{name}: not exactly one version resource")
    start = key - 6  # wLength, wValueLength, wType come before the key
    (length,) = struct.unpack_from("<H", data, start)
    block = bytearray(data[start:start + length])
    fixed = block.find(SIGNATURE)
    if fixed < 0:
        fail(f"{name}: the version resource has no fixed part")
    ms, ls, product_ms, product_ls = struct.unpack_from("<IIII", block, fixed + 8)
    old = (ls >> 16) & 0xFFFF
    build = old + int(wanted) if wanted.startswith("+") else int(wanted)
    old_text = f"{ms >> 16}.{ms & 0xFFFF}.{old}.{ls & 0xFFFF}"
    new_text = f"{ms >> 16}.{ms & 0xFFFF}.{build}.{ls & 0xFFFF}"
    if len(old_text) != len(new_text):
        fail(f"{name}: build {build} does not have as many digits as {old}")
    struct.pack_into("<II", block, fixed + 12, (build << 16) | (ls & 0xFFFF), product_ms)
    struct.pack_into("<I", block, fixed + 20, (build << 16) | (product_ls & 0xFFFF))
    texts = bytes(block).count(old_text.encode("utf-16-le"))
    if texts == 0:
        fail(f"{name}: no version text {old_text}")
    block = bytearray(bytes(block).replace(old_text.encode("utf-16-le"), new_text.encode("utf-16-le")))
    return data[:start] + bytes(block) + data[start + length:], old_text, new_text


def set_manifest(data, old_url, new_url, name):
    old = old_url.encode("utf-16-le")
    new = new_url.encode("utf-16-le")
    if data.count(old) != 1:
        fail(f"{name}: the manifest address {old_url} is there {data.count(old)} times, not once")
    if len(new) > len(old):
        fail(f"{name}: {new_url} is longer than {old_url}")
    return data.replace(old, new + b"\0" * (len(old) - len(new)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--build")
    parser.add_argument("--manifest", nargs=2, metavar=("FROM_URL", "TO_URL"))
    args = parser.parse_args()
    if os.path.exists(args.target):
        shutil.rmtree(args.target)
    for folder, _, files in os.walk(args.source):
        relative = os.path.relpath(folder, args.source)
        os.makedirs(os.path.join(args.target, relative), exist_ok=True)
        for file in sorted(files):
            if file == "tarvex-setup.exe":
                continue
            name = os.path.normpath(os.path.join(relative, file))
            with open(os.path.join(folder, file), "rb") as source:
                data = source.read()
            if args.build is not None and file.lower().endswith((".exe", ".dll")):
                data, old, new = set_build(data, args.build, name)
                print(f"make_program_copy: {name}: version {old} -> {new}")
            if args.manifest and file.lower() == "tarvex.exe":
                data = set_manifest(data, args.manifest[0], args.manifest[1], name)
                print(f"make_program_copy: {name}: update manifest {args.manifest[1]}")
            with open(os.path.join(args.target, relative, file), "wb") as target:
                target.write(data)


main()
