#!/bin/sh
# Holds the record sizes and identifiers this system defines for the video
# card's endpoints against the mingw-w64 Windows headers: the sizes in a
# compile-only translation unit of x86_64-w64-mingw32-g++ (a wrong size
# fails the compile), the identifiers against the headers' definitions.
set -eu
dump="$1"
headers=/usr/share/mingw-w64/include
command -v x86_64-w64-mingw32-g++ >/dev/null || { echo "x86_64-w64-mingw32-g++ is missing (Debian mingw-w64)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$dump" > "$dir/layout"
{
  printf '#include <windows.h>\n#include <mmreg.h>\n#include <ks.h>\n#include <ksmedia.h>\n#include <dsound.h>\n'
  grep '^size ' "$dir/layout" | while read -r _ name value; do
    printf 'static_assert(sizeof(%s) == %s, "%s");\n' "$name" "$value" "$name"
  done
} > "$dir/sizes.cpp"
x86_64-w64-mingw32-g++ -std=c++17 -fsyntax-only "$dir/sizes.cpp"
/usr/bin/python3 - "$dir/layout" "$headers" <<'PY'
import re, sys, pathlib
text = "".join(p.read_text(errors="replace") for p in
               [pathlib.Path(sys.argv[2], n) for n in ("ks.h", "ksmedia.h", "ddk/portcls.h")])
bad = []
for line in open(sys.argv[1]):
    kind, name, value = line.split()
    if kind != "guid":
        continue
    m = re.search(r'DEFINE_GUIDSTRUCT\("([0-9A-Fa-f-]+)",\s*%s\)' % name, text)
    if m:
        theirs = m.group(1).upper()
    else:
        m = re.search(r'DEFINE_GUID\(\s*%s\s*,([^)]*)\)' % name, text)
        if not m:
            bad.append(name + ": not in the headers"); continue
        f = [int(x.strip().rstrip("lL"), 16) for x in m.group(1).split(",")]
        theirs = "%08X-%04X-%04X-%02X%02X-%s" % (f[0], f[1], f[2], f[3], f[4], "".join("%02X" % b for b in f[5:]))
    if theirs != value.upper():
        bad.append("%s: ours %s, the headers' %s" % (name, value, theirs))
if bad:
    raise SystemExit("\n".join(bad))
PY
