#!/bin/sh
# kernel-exports.sh OUT ARCHIVE...: the linker's dynamic list of every
# global name the archives define (written whole, then renamed).
out=$1
shift
{
  echo "{"
  nm --defined-only -g "$@" | awk 'NF == 3 && $2 ~ /^[TDRBVWGSiu]$/ { print "  " $3 ";" }' | sort -u
  echo "};"
} > "$out.tmp" && mv "$out.tmp" "$out"
