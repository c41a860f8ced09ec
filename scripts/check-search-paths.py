#!/usr/bin/env python3
"""Lists every ELF program and shared object under the folders given with the library
search path it carries (RUNPATH or RPATH, as `readelf -d` shows it), and fails on any
element that is empty or relative (the dynamic loader takes either from the working
folder) or names $ORIGIN or another of the loader's variables (the folder the file
was reached through: a hard link of it in another account's folder makes that the
folder). Run by the tests over the build tree and over an installed prefix:

    python3 scripts/check-search-paths.py build/release [PREFIX ...]

Each line reads "ok" or "BAD", the kind of entry ("-" for none), the path in
brackets and the file; a BAD line ends with why. Exit status 1 on any BAD line, and
when a folder holds no ELF to judge.
"""
import os
import re
import subprocess
import sys

ENTRY = re.compile(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]")


def loadable_elf(path):
    """True for an ELF executable or shared object (not an object file)."""
    try:
        with open(path, "rb") as f:
            head = f.read(18)
    except OSError:
        return False
    if len(head) < 18 or head[:4] != b"\x7fELF":
        return False
    order = "little" if head[5] == 1 else "big"
    return int.from_bytes(head[16:18], order) in (2, 3)


def faults(path_list):
    found = []
    for element in path_list.split(":"):
        if element == "":
            found.append("an empty element (the working folder)")
        elif "$" in element:
            found.append(f"{element} (a loader variable: the folder the file was reached through)")
        elif not element.startswith("/"):
            found.append(f"{element} (relative: taken from the working folder)")
    return found


def main(folders):
    bad = 0
    for folder in folders:
        seen = 0
        for top, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(top, name)
                if os.path.islink(path) or not loadable_elf(path):
                    continue
                seen += 1
                shown = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True)
                if shown.returncode != 0:
                    print(f"BAD  ?       [] {path}  (readelf: {shown.stderr.strip()})")
                    bad += 1
                    continue
                entries = ENTRY.findall(shown.stdout)
                if not entries:
                    print(f"ok   -       [] {path}")
                for kind, value in entries:
                    wrong = faults(value)
                    if wrong:
                        bad += 1
                        print(f"BAD  {kind:7} [{value}] {path}  ({'; '.join(wrong)})")
                    else:
                        print(f"ok   {kind:7} [{value}] {path}")
        if seen == 0:
            print(f"BAD  no ELF program or library under {folder}")
            bad += 1
    print(f"{bad} with a search path the loader could take from another folder than the one named"
          if bad else "every search path names absolute folders only")
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
