#!/bin/sh
# zarn-wave refuses what it cannot use with a message and exit status 1, at
# once: a folder where a machine description or a WAVE file belongs, a WAVE
# file whose frames are not whole samples, and a PCI card of a device no
# driver serves (which the interface driver takes for one of its units and
# whose start waits on the machine clock for an answer that never comes).
# ctest's time limit is the check that nothing hangs.
set -u
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/folder"
failed=0
expect() {  # <message part> <arguments...>
  want="$1"
  shift
  "$tool" "$@" > "$dir/out" 2>&1
  status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "$want" "$dir/out"; then
    echo "zarn-wave $*: status $status, wanted 1 and \"$want\":"
    cat "$dir/out"
    failed=1
  fi
}
expect "is a folder, not a machine description" --machine "$dir/folder" list
expect "is a folder, not a WAVE file" play "$dir/folder" "$dir/out.wav"
# RIFF WAVE, a format of two channels of 16 bits with a block of 3 bytes.
printf 'RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\002\000\200\273\000\000\000\000\000\000\003\000\020\000data\010\000\000\000\000\000\000\000\000\000\000\000' > "$dir/odd.wav"
expect "not whole samples" play "$dir/odd.wav" "$dir/out.wav"
printf 'pcie PCIBridge\npcie PCI-KQR device=99\n' > "$dir/unknown.machine"
expect "device 99 is none the card driver serves" --machine "$dir/unknown.machine" list
printf 'pcie PCI-KQR device=99\n' > "$dir/alone.machine"
expect "device 99 is none the card driver serves" --machine "$dir/alone.machine" list
exit $failed
