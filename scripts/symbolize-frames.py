#!/usr/bin/env python3
"""Copies a test run's output through, naming the function, file and line of each
sanitizer stack frame that was printed as a module and an offset only, e.g.
    #1 0x560c7fba619a  (/work/build/test/tests-bin/engine_icc_tests+0x119a)
becomes
    #1 0x560c7fba619a  (/work/build/test/tests-bin/engine_icc_tests+0x119a) in Load() engine/icc/Load.cpp:42
Frames are looked up with addr2line, one process per module, kept while the output
lasts. Lines of any other kind pass unchanged, as they come.

    ctest ... 2>&1 | python3 scripts/symbolize-frames.py
"""
import os
import re
import shutil
import subprocess
import sys

FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+\s+\((?P<module>[^()+]+)\+0x(?P<offset>[0-9a-f]+)\)\s*$")

readers = {}


def describe(module, offset):
    reader = readers.get(module)
    if reader is None:
        if not os.path.isfile(module) or shutil.which("addr2line") is None:
            return None
        reader = subprocess.Popen(["addr2line", "-f", "-C", "-e", module], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        readers[module] = reader
    try:
        reader.stdin.write("0x%s\n" % offset)
        reader.stdin.flush()
        function = reader.stdout.readline().strip()
        place = reader.stdout.readline().strip()
    except (BrokenPipeError, OSError):
        return None
    if function in ("", "??") and place.startswith("??"):
        return None
    return "%s %s" % (function, place)


def main():
    out = sys.stdout
    for line in sys.stdin:
        match = FRAME.match(line)
        if match:
            found = describe(match.group("module"), match.group("offset"))
            if found:
                line = line.rstrip("\n") + " in " + found + "\n"
        out.write(line)
        out.flush()
    for reader in readers.values():
        reader.stdin.close()
        reader.wait()


if __name__ == "__main__":
    main()
