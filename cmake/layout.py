#!/usr/bin/env python3
"""layout.py [ROOT]: fails when a file of the tree includes what its layer
may not (docs/architecture.md, "What may include what").

- A file under platform/ includes only platform/; platform/bus may also
  include hardware/, whose units its buses carry.
- A file under hardware/ includes only hardware/ and platform/.
- Kernel code under drivers/ (everything but its tests/, testing/ and
  benchmarks/ folders, which are user-mode harnesses) includes only
  drivers/ and platform/: no simulated unit and no user-mode code.

An include is resolved as the compiler resolves it: a quoted one beside the
including file first, then from ROOT (every room includes from the
repository root); an angle one from ROOT. Whatever resolves to a file of
the tree counts by the top folder it lies in; a quoted include that names a
top folder of the tree counts by that folder even when the file is not
there (a generated header still belongs to its room), and one that climbs
out of ROOT counts as outside. Anything else (the C++ library, Qt,
GoogleTest, the system's headers) is not the tree's and is left alone.

ROOT defaults to the repository this script lies in. Exit status 0 when
every include keeps to its layer, 1 with one line per include that does
not, 2 when ROOT is not a tree to check.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl", ".ipp")
HARNESS_FOLDERS = {"tests", "testing", "benchmarks"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
OUTSIDE = "<outside the tree>"


def rule_for(path):
    """The rooms a file at `path` (relative to ROOT, with '/') may include,
    and the rule's name; None for files no rule covers."""
    parts = path.split("/")
    if parts[0] == "platform":
        if len(parts) > 2 and parts[1] == "bus":
            return {"platform", "hardware"}, "platform/bus includes only platform/ and hardware/"
        return {"platform"}, "platform/ includes only platform/"
    if parts[0] == "hardware":
        return {"hardware", "platform"}, "hardware/ includes only hardware/ and platform/"
    if parts[0] == "drivers" and not HARNESS_FOLDERS.intersection(parts[1:-1]):
        return {"drivers", "platform"}, "kernel code under drivers/ includes only drivers/ and platform/"
    return None


def strip_comments(lines):
    """The lines without their comments (// and /* ... */), so that an include
    written inside one is not taken for a real one. Quotes are followed, so
    a "/*" inside a string or character literal starts no comment."""
    inside = False
    for line in lines:
        out = []
        i = 0
        quote = None
        while i < len(line):
            c = line[i]
            if inside:
                if line.startswith("*/", i):
                    inside = False
                    i += 2
                else:
                    i += 1
                continue
            if quote:
                out.append(c)
                if c == "\\" and i + 1 < len(line):
                    out.append(line[i + 1])
                    i += 2
                    continue
                if c == quote:
                    quote = None
                i += 1
                continue
            if line.startswith("//", i):
                break
            if line.startswith("/*", i):
                inside = True
                out.append(" ")
                i += 2
                continue
            if c in "\"'":
                quote = c
            out.append(c)
            i += 1
        yield "".join(out)


def room_of(root, tops, including, kind, name):
    """The top folder an include lands in, OUTSIDE for one that climbs out
    of the tree, or None for a header that is not the tree's."""
    real_root = os.path.realpath(root)

    def landed(candidate):
        real = os.path.realpath(candidate)
        if real != real_root and not real.startswith(real_root + os.sep):
            return OUTSIDE
        return os.path.relpath(real, real_root).split(os.sep)[0]

    if kind == '"':
        beside = os.path.join(root, os.path.dirname(including), name)
        if os.path.isfile(beside):
            return landed(beside)
    from_root = os.path.join(root, name)
    if os.path.isfile(from_root):
        return landed(from_root)
    if kind == '"':
        first = os.path.normpath(name).split(os.sep)[0]
        if first == "..":
            return landed(os.path.join(root, os.path.dirname(including), name))
        if first in tops:
            return first
    return None


def check(root):
    tops = {entry for entry in os.listdir(root) if os.path.isdir(os.path.join(root, entry))}
    missing = [folder for folder in ("platform", "hardware", "drivers") if folder not in tops]
    if missing:
        print("layout: %s has no %s folder: not a tree to check" % (root, ", ".join(missing)))
        return 2
    checked = 0
    problems = []
    for folder in ("platform", "hardware", "drivers"):
        for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
            subdirectories.sort()
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(directory, file_name), root).replace(os.sep, "/")
                rule = rule_for(path)
                if rule is None:
                    continue
                allowed, rule_name = rule
                checked += 1
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    lines = source.read().split("\n")
                for number, line in enumerate(strip_comments(lines), 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    room = room_of(root, tops, path, match.group(1), match.group(2))
                    if room is not None and room not in allowed:
                        where = room if room == OUTSIDE else room + "/"
                        problems.append('%s:%d: includes %s%s%s (%s), but %s' %
                                        (path, number, match.group(1), match.group(2),
                                         '"' if match.group(1) == '"' else ">", where, rule_name))
    if checked == 0:
        print("layout: no sources under %s/platform, hardware or drivers" % root)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print("layout: %d include(s) break the layering, in %d file(s) checked" % (len(problems), checked))
        return 1
    print("layout: %d file(s) checked, every include keeps to its layer" % checked)
    return 0


def main(argv):
    if len(argv) > 2:
        print("usage: layout.py [ROOT]")
        return 2
    root = argv[1] if len(argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(root):
        print("layout: %s is no folder" % root)
        return 2
    return check(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
