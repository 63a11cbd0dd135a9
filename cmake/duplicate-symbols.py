#!/usr/bin/env python3
"""duplicate-symbols.py LIST: fails when two static archives of the build
define one strong symbol.

LIST holds one archive path a line (written at configure time from the
build's static library targets, so archives of targets that no longer
exist do not count). A program that links two archives defining one name
gets one definition for both, silently: the linker takes the first archive
that answers and never looks at the second. Weak symbols (inline functions,
templates, vtables of classes without a key function) are left out: they
are meant to be merged.
"""
import concurrent.futures
import os
import subprocess
import sys

# Archives that stand in for others on purpose and are never linked beside
# the archive they replace. Each entry names the archive's file name and why.
STAND_INS = {
}

STRONG = set("TDBR")


def defined(archive):
    out = subprocess.run(["nm", "--defined-only", "-g", "-P", archive],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        # "name type value size"; archive members come as "lib.a[obj.o]:".
        parts = line.split()
        if len(parts) >= 2 and parts[1] in STRONG:
            names.add(parts[0])
    return archive, names


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def main():
    with open(sys.argv[1]) as f:
        archives = sorted({line.strip() for line in f if line.strip()})
    missing = [a for a in archives if not os.path.exists(a)]
    if missing:
        print("not built: " + ", ".join(missing), file=sys.stderr)
        return 2
    archives = [a for a in archives if os.path.basename(a) not in STAND_INS]
    owners = {}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for archive, names in pool.map(defined, archives):
            for name in names:
                owners.setdefault(name, []).append(archive)
    clashes = sorted((name, where) for name, where in owners.items() if len(where) > 1)
    if not clashes:
        print(f"{len(archives)} archives, {len(owners)} strong symbols, no name defined twice")
        return 0
    root = os.path.commonpath(archives) if len(archives) > 1 else ""
    for (name, where), readable in zip(clashes, demangle([n for n, _ in clashes])):
        shown = " and ".join(os.path.relpath(a, root) for a in where)
        print(f"{readable} ({name}) is defined in {shown}")
    print(f"{len(clashes)} symbols defined in more than one archive", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
