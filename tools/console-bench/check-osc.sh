#!/bin/sh
# The OSC configuration window of zarn-console-bench lists the server's
# three clients in the order they were added, the one made from a browsed
# service under its service name and linked, the others under their
# addresses; and the bench ends cleanly when the window goes.
set -eu
bench="$1"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" 12 osc > "$out"
expected='osc group: 3 clients
osc client "IP=127.0.0.2:9000"
osc client "Pad (TouchOSC)" linked
osc client "IP=127.0.0.4:9001"'
listed=$(grep '^osc ' "$out")
if [ "$listed" != "$expected" ]; then
  echo "the OSC window lists:"
  echo "$listed"
  echo "expected:"
  echo "$expected"
  exit 1
fi
