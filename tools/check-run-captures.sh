#!/bin/sh
# The main job as a user runs it without a display (scripts/run on the tree
# as built): the machine serves, Quorla FX attaches and keeps its
# screenshots, and when the console ends the machine writes what its
# FireWire unit played into the console's capture folder.
set -eu
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export ZARN_ROOT="$root" ZARN_RUN_BUILT=1
"$(dirname "$0")/../scripts/run" > "$root/run.log" 2>&1 || { cat "$root/run.log"; exit 1; }
grep -q "^quorla-fx: attached to the machine serving $root$" "$root/run.log" || { cat "$root/run.log"; exit 1; }
ls "$root/quorla-fx-capture"/*.png > /dev/null
grep -q "^zarn-machine: the capture of Tavrikmk3 is in $root/quorla-fx-capture/Tavrikmk3.wav$" "$root/zarn-machine.log" ||
  { cat "$root/zarn-machine.log"; echo "the machine wrote no capture"; exit 1; }
test "$(soxi -b "$root/quorla-fx-capture/Tavrikmk3.wav")" = 24
echo "the console's folder holds its screenshots and the unit's capture"
