#!/usr/bin/env bash
# zarn-machine serve, status and stop on one machine root: the served
# machine (by default the main job's) answers status with its devices, its
# MIDI ports and no program, stop ends it
# (exit 0), and afterwards no machine answers.
set -euo pipefail
machine=$1
root=$(mktemp -d)
. "$(dirname "$0")/serving.sh"
trap 'serving_cleanup; rm -rf "$root"' EXIT
export ZARN_ROOT=$root
# The machine says when it serves; nothing is asked before.
serve_machine "$machine"
mode=$(stat -c %a "$root/machine.sock")
[ "$mode" = 600 ] || { echo "socket mode $mode"; exit 1; }
status=$("$machine" status)
echo "$status"
grep -q '^programs 0$' <<<"$status" || { echo "status lists programs"; exit 1; }
grep -q 'ZarnBus' <<<"$status" || { echo "status lists no software bus"; exit 1; }
# The default machine's Mackie Control is on MIDI ports of the machine.
grep -q '^MIDI input "Mackie Control"$' <<<"$status" || { echo "status lists no Mackie Control input"; exit 1; }
grep -q '^MIDI output "Mackie Control"$' <<<"$status" || { echo "status lists no Mackie Control output"; exit 1; }
# The main job's machine: the card driver serves its PCI card.
grep -q 'ZarnSL64, started' <<<"$status" || { echo "status lists no started card driver"; exit 1; }
# The interface driver's children (reported by the software bus in a batch
# after two seconds) get their wave and MIDI drivers.
for try in $(seq 50); do
  grep -qF 'zfwawave64\0000  ZFWAWave64, started' <<<"$status" && grep -qF 'ZFWAMidi\0000  zfwamidi, started' <<<"$status" && break
  sleep 0.2
  status=$("$machine" status)
done
grep -qF 'zfwawave64\0000  ZFWAWave64, started' <<<"$status" || { echo "no wave driver on the interface's wave child"; exit 1; }
grep -qF 'ZFWAMidi\0000  zfwamidi, started' <<<"$status" || { echo "no MIDI driver on the interface's MIDI child"; exit 1; }
# Every driver that loaded came from its driver file in the machine's
# System32\drivers, as its service key's ImagePath names it.
for driver in ZarnBus ZarnFWA64 ZarnSL64 ZSLWave64 ZFWAWave64 zfwamidi; do
  grep -qF "  $driver  C:\Windows\System32\drivers\\$driver.sys" <<<"$status" ||
    { echo "$driver was not loaded from its driver file"; exit 1; }
  [ -n "$(find "$root" -ipath "*/windows/system32/drivers/$driver.sys")" ] ||
    { echo "no driver file $driver.sys on the machine"; exit 1; }
done
stop_machine
cat "$root/serve.log"
if "$machine" status 2>/dev/null; then echo "a machine still answers"; exit 1; fi
echo "serve, status and stop: ok"
