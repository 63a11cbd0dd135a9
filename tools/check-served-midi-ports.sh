#!/bin/sh
# The default served machine (a FireWire Tavrikmk3, the PCI card, a Mackie
# Control on the machine's own ports): its interface MIDI driver zfwamidi
# names the Tavrikmk3's port by the unit's device name, and programs that
# attach to the machine list it beside the surface's ports: the small MIDI
# program (inputs by the wide caps, outputs by the narrow ones) and the
# surface configuration program QuorlaMackieConfig as a user starts it.
set -eu
machine="$1"
lister="$2"
config="$3"
dir=$(mktemp -d)
export ZARN_ROOT="$dir/root"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$ZARN_ROOT"
. "$(dirname "$0")/serving.sh"
cleanup() {
  serving_cleanup
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "$1"; [ ! -f "$2" ] || cat "$2"; exit 1; }
serve_machine "$machine"
for _ in $(seq 1 300); do
  if "$machine" status > "$dir/status" 2>/dev/null &&
      grep -q 'MIDI output "Tavrikmk3"' "$dir/status"; then
    break
  fi
  kill -0 "$serving_pid" 2>/dev/null || fail "the machine ended" "$ZARN_ROOT/serve.log"
  sleep 0.1
done
grep -q 'MIDI input "Tavrikmk3"' "$dir/status" || fail "zfwamidi named no port" "$dir/status"
"$lister" list > "$dir/list" || fail "the MIDI program failed" "$dir/list"
for line in "in Mackie Control" "in Tavrikmk3" "out Mackie Control" "out Tavrikmk3"; do
  grep -qx "$line" "$dir/list" || fail "the attached program does not list \"$line\"" "$dir/list"
done
"$config" --quit-after 0.3 > "$dir/config" 2>&1 || fail "QuorlaMackieConfig failed" "$dir/config"
grep -q "^QuorlaMackieConfig: attached to the machine serving $ZARN_ROOT$" "$dir/config" ||
  fail "QuorlaMackieConfig did not attach" "$dir/config"
for port in "Mackie Control" "Tavrikmk3"; do
  grep -qx "QuorlaMackieConfig: MIDI input \"$port\"" "$dir/config" || fail "no input \"$port\"" "$dir/config"
  grep -qx "QuorlaMackieConfig: MIDI output \"$port\"" "$dir/config" || fail "no output \"$port\"" "$dir/config"
done
"$machine" status > "$dir/status"
grep -q "^programs 0$" "$dir/status" || fail "a program is still listed" "$dir/status"
stop_machine
echo "the attached programs list the Tavrikmk3's port beside the surface's"
