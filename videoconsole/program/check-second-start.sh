#!/usr/bin/env bash
# ZARN Video as users start it on a served machine: the first start opens
# the FireWire unit's window, a second start with show value 5 hands its
# value to the running console and ends at once with 0, and the running
# console then shows the unit's audio-setup window too. A program of
# another user reaches neither the machine nor so the console's mailslot.
#   check-second-start.sh <zarn-machine> <zarn-video> <machine description>
set -euo pipefail
machine=$1
video=$2
description=$3
root=$(mktemp -d)
. "$(dirname "$0")/../../tools/serving.sh"
trap 'serving_cleanup; rm -rf "$root"' EXIT
export ZARN_ROOT=$root QT_QPA_PLATFORM=offscreen
serve_machine "$machine" --machine "$description"

# Another user: the machine's socket refuses it even where the folder lets
# it through.
[ "$(id -u)" = 0 ] || { echo "acting as another user needs root"; exit 1; }
chmod 711 "$root"
if ! setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1])
except PermissionError:
    sys.exit(0)
sys.exit(1)' "$root/machine.sock"; then
  echo "a program of another user reached the machine"
  exit 1
fi
chmod 700 "$root"
echo "another user's program is refused"

"$video" --quit-after 2 1 >"$root/first.log" 2>&1 &
first=$!
for _ in $(seq 100); do
  grep -q 'window "ZARN Video - Quiven4" 701x428' "$root/first.log" && break
  sleep 0.1
done
grep -q 'window "Audio Setup for Avid - Quiven4" hidden' "$root/first.log" ||
  { cat "$root/first.log"; echo "the first start did not open the unit's window alone"; exit 1; }

second=$(timeout 20 "$video" 5 2>&1) || { echo "$second"; echo "the second start ended with $?"; exit 1; }
echo "$second"
if grep -q 'window "' <<<"$second"; then echo "the second start opened windows of its own"; exit 1; fi

wait "$first" || { cat "$root/first.log"; echo "the first start ended with $?"; exit 1; }
cat "$root/first.log"
# The report before the windows close shows what the second start asked.
sed -n '/closing the windows/q;p' "$root/first.log" | tail -n 2 |
  grep -q 'window "Audio Setup for Avid - Quiven4" 401x331' ||
  { echo "the running console did not show the audio-setup window"; exit 1; }
echo "second start: ok"
