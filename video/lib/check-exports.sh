#!/bin/sh
# check-exports.sh MODULE LIST: the names the shared module exports against
# the project's list of them, both ways. A name on the list that the module
# does not define, or one the module defines that the list lacks, fails the
# check, each printed with "missing" or "not listed".
#
# Taken from `nm -DC --defined-only`: every defined name but the weak ones
# (inline functions and template instances, which the compiler emits where
# they are used, so they come and go with its choices), those of the
# C++ library itself (std::, __gnu_cxx::) and the markers AddressSanitizer
# adds beside each global (__odr_asan.*). Lines of the list that begin
# with '#' are comments.
set -eu
module=$1
list=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Weak objects (V: a class's vtable and type information where the class
# has no function of its own outside its header) count for a listed name;
# an unlisted one is left out as the weak functions are (the
# undefined-behaviour sanitizer emits them for every class it checks).
names() {
  nm -DC --defined-only "$module" |
    awk -v weak="$1" '$2 != "W" && $2 != "w" && $2 != "u" && $2 != "v" && (weak || $2 != "V") { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    grep -v -E '^([^(]* )?(std|__gnu_cxx)::' | grep -v -E '^__odr_asan[._]' | LC_ALL=C sort -u
}
names 1 > "$dir/exported"
names "" > "$dir/strong"
grep -v '^#' "$list" | grep -v '^$' | LC_ALL=C sort -u > "$dir/listed"
LC_ALL=C comm -23 "$dir/listed" "$dir/exported" | sed 's/^/missing: /' > "$dir/missing"
LC_ALL=C comm -13 "$dir/listed" "$dir/strong" | sed 's/^/not listed: /' > "$dir/extra"
cat "$dir/missing" "$dir/extra"
if [ -s "$dir/missing" ] || [ -s "$dir/extra" ]; then
  exit 1
fi
echo "$(wc -l < "$dir/listed") names exported as listed"
