#!/bin/bash
# One studio on one machine: zarn-machine serves tools/machines/studio.machine
# and six programs of the package attach to it at once, each started as a
# user starts it: Quorla FX, the ZARN Audio Console (which sets the rate to
# 48000 Hz and stores the foot pedal's keys), ZFWAKeys (which types them
# when the unit's pedal goes down and up), Brennaford, the ZARN PCI SMPTE
# Console and ZARN Video. While they run the machine lists each with the devices and ports
# it holds; each does its job and ends as a user ends it; the rate the
# audio console set is the machine's (a second audio console reads it);
# and at the end the machine lists no program and no open handle.
set -eu
build="$1"
machines="$2"
machine="$build/tools/zarn-machine"
dir=$(mktemp -d)
export ZARN_ROOT="$dir/root"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$ZARN_ROOT"
. "$(dirname "$0")/serving.sh"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  serving_cleanup
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "$1"; [ -z "${2:-}" ] || [ ! -f "$2" ] || grep -v "^Update\|^Bulk" "$2" | tail -40; exit 1; }
serve_machine "$machine" --machine "$machines/studio.machine"
for _ in $(seq 1 300); do
  if "$machine" status > "$dir/status" 2>/dev/null &&
      grep -q 'MIDI output "MFRXT: Sync In - Out All"' "$dir/status" && grep -q 'MIDI output "Tavrikmk3"' "$dir/status"; then
    break
  fi
  kill -0 "$serving_pid" 2>/dev/null || fail "the machine ended" "$ZARN_ROOT/serve.log"
  sleep 0.1
done
grep -q 'MIDI output "MFRXT: Sync In - Out All"' "$dir/status" || fail "the machine's drivers named no ports" "$dir/status"

# Every program at once, each with its own log.
start() {
  local name=$1
  shift
  "$@" > "$dir/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}
names=()
start quorla-fx "$build/mixer/app/quorla-fx" --capture "$dir/fx" --quit-after 12
start audio "$build/consoles/audio-console/zarn-audio-console" --rate 48000 --pedal-key --quit-after 8
start keys "$build/consoles/pedal-service/ZFWAKeys" --quit-after 14
start brennaford "$build/midiconsole/brennaford" --capture "$dir/bf" --quit-after 8
start smpte "$build/consoles/smpte-console/zarn-pci-smpte-console" --capture "$dir/smpte.png" --quit-after 8
start video "$build/videoconsole/zarn-video" --capture "$dir/video" --quit-after 8
# All six attached at once, each holding its devices.
listed=""
for _ in $(seq 1 100); do
  "$machine" status > "$dir/running"
  if [ "$(grep -c '^  [0-9][0-9]* ' "$dir/running")" -ge 6 ] && grep -q "midi in MFRXT" "$dir/running" &&
      grep -q '\\\\.\\ZARNFWVideo' "$dir/running"; then
    listed=yes
    break
  fi
  sleep 0.1
done
[ -n "$listed" ] || fail "the six programs were never attached at once" "$dir/running"
for program in quorla-fx zarn-audio-cons ZFWAKeys brennaford zarn-pci-smpte- zarn-video; do
  grep -q "^  [0-9][0-9]* $program$" "$dir/running" || fail "the machine does not list $program" "$dir/running"
done
grep -A3 "^  [0-9]* brennaford$" "$dir/running" | grep -q "midi out MFRXT: Sync In - Out All 1 handle(s)" ||
  fail "Brennaford holds no port of the MIDI interface" "$dir/running"
grep -A3 "^  [0-9]* zarn-pci-smpte-$" "$dir/running" | grep -q '\\\\.\\ZarnSL' ||
  fail "the SMPTE console holds no handle on the card driver" "$dir/running"

for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || fail "${names[$i]} failed" "$dir/${names[$i]}.log"
done
pids=()
# Each did its own job beside the others.
grep -q "^quorla-fx: attached to the machine serving $ZARN_ROOT$" "$dir/quorla-fx.log" || fail "Quorla FX did not attach" "$dir/quorla-fx.log"
grep -q "^quorla-fx: PCI card PCI-KQR" "$dir/quorla-fx.log" || fail "Quorla FX found no card" "$dir/quorla-fx.log"
ls "$dir/fx"/*.png > /dev/null 2>&1 || fail "Quorla FX kept no picture" "$dir/quorla-fx.log"
grep -q '^zarn-audio-console: "ZARN Audio" opens with the tabs "General", "Tavrikmk3"' "$dir/audio.log" ||
  fail "the audio console did not show the interfaces" "$dir/audio.log"
grep -q "^zarn-audio-console: the console answered 0$" "$dir/audio.log" || fail "the audio console failed" "$dir/audio.log"
grep -q "^ZFWAKeys: attached to the machine serving $ZARN_ROOT$" "$dir/keys.log" || fail "ZFWAKeys did not attach" "$dir/keys.log"
# The pedal went down and up (9 and 10 s after the machine made the unit):
# ZFWAKeys typed the keys the audio console stored with the driver.
grep -q "^ZFWAKeys: typed [1-9][0-9]* key event(s): " "$dir/keys.log" || fail "ZFWAKeys typed no keys" "$dir/keys.log"
grep -q '^brennaford: window "MIDI Ferrow XT"$' "$dir/brennaford.log" || fail "Brennaford opened no window" "$dir/brennaford.log"
test -f "$dir/bf/brennaford-1.png" || fail "Brennaford kept no picture" "$dir/brennaford.log"
grep -q "^zarn-pci-smpte-console: attached to the machine serving $ZARN_ROOT$" "$dir/smpte.log" ||
  fail "the SMPTE console did not attach" "$dir/smpte.log"
grep -q '^zarn-pci-smpte-console: the console.s window "ZARN PCI SMPTE Console"' "$dir/smpte.log" ||
  fail "the SMPTE console opened no window" "$dir/smpte.log"
test -f "$dir/smpte.png" || fail "the SMPTE console kept no picture" "$dir/smpte.log"
grep -q '^zarn-video: window "ZARN Video - Sarvex"' "$dir/video.log" || fail "ZARN Video opened no card window" "$dir/video.log"
ls "$dir/video"/*.png > /dev/null 2>&1 || fail "ZARN Video kept no picture" "$dir/video.log"
# The rate the audio console set is the machine's.
"$build/consoles/audio-console/zarn-audio-console" --quit-after 2 > "$dir/audio2.log" 2>&1 || fail "the second audio console failed" "$dir/audio2.log"
grep -q '^zarn-audio-console: the General page.s combo 1010 shows "48000"$' "$dir/audio2.log" ||
  fail "the rate the first audio console set is not the machine's" "$dir/audio2.log"

"$machine" status > "$dir/status"
grep -q "^programs 0$" "$dir/status" || fail "programs are still listed" "$dir/status"
if grep -q "handle(s)$" "$dir/status"; then fail "handles are still open" "$dir/status"; fi
# The machine stops cleanly after all of it.
stop_machine
echo "six programs did their jobs at once on one served machine, and left nothing open"
