#!/bin/sh
# The MIDI and sync console on a served machine: the machine serves the
# three multiport MIDI interfaces on USB with their drivers (zarnusb64 and
# ZarnMidi64); Brennaford attaches to it and opens a window per interface
# through the machine's ports; the machine lists the console and the ports
# it holds; a console killed has its ports closed by the machine, and the
# next one opens them again.
set -eu
machine="$1"
console="$2"
machines="$3"
dir=$(mktemp -d)
export ZARN_ROOT="$dir/root"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$ZARN_ROOT"
. "$(dirname "$0")/../../tools/serving.sh"
holder=""
cleanup() {
  [ -z "$holder" ] || kill -9 "$holder" 2>/dev/null || true
  serving_cleanup
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "$1"; [ ! -f "$2" ] || cat "$2"; exit 1; }
serve_machine "$machine" --machine "$machines/midi-interfaces.machine"
# Served once the machine says so and its drivers name the interfaces'
# ports (the software bus reports its children a moment after).
for _ in $(seq 1 300); do
  if "$machine" status > "$dir/status" 2>/dev/null &&
      grep -q 'MIDI output "Micro: Sync In - Out All"' "$dir/status" &&
      grep -q 'MIDI output "MCVAV: SYNC/ADAT"' "$dir/status" &&
      grep -q 'MIDI output "MFRXT: Sync In - Out All"' "$dir/status"; then
    break
  fi
  kill -0 "$serving_pid" 2>/dev/null || fail "the machine ended" "$ZARN_ROOT/serve.log"
  sleep 0.1
done
grep -q 'MIDI output "Micro: Sync In - Out All"' "$dir/status" || fail "the machine's drivers named no ports" "$dir/status"

# One window per interface, opened through the served drivers.
"$console" --capture "$dir/shots" --quit-after 6 > "$dir/first.log" 2>&1 || fail "the console failed" "$dir/first.log"
grep -q "^brennaford: attached to the machine serving $ZARN_ROOT$" "$dir/first.log" || fail "the console did not attach" "$dir/first.log"
for title in "MIDI Chronvale AV" "MIDI Ferrow XT" "Micro Ferrow"; do
  grep -q "^brennaford: window \"$title\"$" "$dir/first.log" || fail "no window \"$title\"" "$dir/first.log"
  grep -q "^brennaford: the window \"$title\" is in $dir/shots/brennaford-[0-9].png" "$dir/first.log" ||
    fail "no picture of \"$title\"" "$dir/first.log"
done
test "$(ls "$dir/shots" | grep -c '^brennaford-[0-9].png$')" = 3 || fail "not three pictures" "$dir/first.log"
"$machine" status > "$dir/status"
grep -q "^programs 0$" "$dir/status" || fail "the ended console is still listed" "$dir/status"

# A console that runs: the machine lists it and the ports it holds.
"$console" > "$dir/held.log" 2>&1 &
holder=$!
for _ in $(seq 1 300); do
  "$machine" status > "$dir/status"
  [ "$(grep -c '^    midi \(in\|out\) ' "$dir/status")" -ge 6 ] && break
  sleep 0.1
done
grep -q "^  $holder brennaford$" "$dir/status" || fail "the console is not listed" "$dir/status"
for port in "MCVAV: SYNC/ADAT" "MFRXT: Sync In - Out All" "Micro: Sync In - Out All"; do
  grep -q "^    midi in $port 1 handle(s)$" "$dir/status" || fail "the console holds no input \"$port\"" "$dir/status"
  grep -q "^    midi out $port 1 handle(s)$" "$dir/status" || fail "the console holds no output \"$port\"" "$dir/status"
done
# Killed: the machine closes its ports.
kill -9 "$holder"
wait "$holder" 2>/dev/null || true
holder=""
for _ in $(seq 1 100); do
  "$machine" status > "$dir/status"
  grep -q "^programs 0$" "$dir/status" && break
  sleep 0.1
done
grep -q "^programs 0$" "$dir/status" || fail "the killed console is still listed" "$dir/status"
if grep -q "^    midi " "$dir/status"; then fail "ports of the killed console are still open" "$dir/status"; fi

# The next console opens them again.
"$console" --quit-after 4 > "$dir/second.log" 2>&1 || fail "the second console failed" "$dir/second.log"
for title in "MIDI Chronvale AV" "MIDI Ferrow XT" "Micro Ferrow"; do
  grep -q "^brennaford: window \"$title\"$" "$dir/second.log" || fail "no window \"$title\" the second time" "$dir/second.log"
done
stop_machine
echo "the console attached, opened its three windows through the served drivers, and again after one was killed"
