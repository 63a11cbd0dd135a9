#!/usr/bin/env bash
# Runs ZARN Audio Console on a machine of its own as a user would use it
# and checks what it says, its pictures (pngcheck) and the units' output
# captures at the chosen rate (ffprobe).
#   check-console.sh <zarn-audio-console> <machine file> <output folder>
set -uo pipefail
program=$1 machine=$2 out=$3
for tool in ffprobe pngcheck; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/packages.txt)"; exit 1; }
done
rm -rf "$out" && mkdir -p "$out"
log=$out/console.log
"$program" --machine "$machine" --capture "$out" --rate 96000 --pedal-key --quit-after 1.5 49321 777 >"$log" 2>&1
status=$?
cat "$log"
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "the program ended with $status"
expect() { grep -Eq "$1" "$log" || fail "no line matching: $1"; }
expect '"ZARN Audio" opens with the tabs "General", "Tavrikmk3", "Vuvuzara3"'
expect 'the footer reads "Driver: [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+"'
expect "the General page's combo 1010 shows \"[0-9]+\""
expect "the General page's combo 1006 shows \"[0-9]+\""
expect "the General page's combo 1005 shows \"Tavrikmk3: "
expect 'chose 96000 in "Sample Rate:", the driver runs at 96000 Hz'
expect 'the tab "Tavrikmk3" lists .*"Return Assign:", "Word Out:"'
expect 'the Key Selector shows "CTRL - SHIFT - F5"'
expect "the driver's pedal key 0 is packedKey 0x7405 keyLParam 0x003F0001, the pedal enabled"
expect 'the console answered 0 to its launcher'
pngcheck -q "$out"/console-general.png "$out"/console-interface.png "$out"/console.png || fail "a picture is not a good PNG"
wavs=("$out"/unit-*-outputs.wav)
[ ${#wavs[@]} -eq 2 ] && [ -f "${wavs[0]}" ] || fail "not two output captures"
for wav in "${wavs[@]}"; do
  rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of default=nw=1:nk=1 "$wav")
  [ "$rate" = 96000 ] || fail "$wav: ffprobe reports sample_rate=$rate"
  echo "$wav: sample_rate=$rate"
done
echo "all checks passed"
