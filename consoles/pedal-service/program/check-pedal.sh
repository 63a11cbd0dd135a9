#!/usr/bin/env bash
# The foot pedal end to end, as on a user's machine: the machine serves on
# its own (its Tavrikmk3 presses the pedal and releases it a second later),
# the console stores the pedal keys (Pedal Down CTRL+SHIFT+F5, Pedal Up
# SHIFT+F6) and enables the pedal, and ZFWAKeys, attached to the same
# machine under an X server (Xvfb), types them into xev, which holds the
# focus. xev must print the two combinations in order.
#   check-pedal.sh <zarn-machine> <zarn-audio-console> <ZFWAKeys> <machine file> <output folder>
set -uo pipefail
machine=$1 console=$2 service=$3 description=$4 out=$5
for tool in Xvfb xev; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/packages.txt: xvfb, x11-utils)"; exit 1; }
done
rm -rf "$out" && mkdir -p "$out"
export ZARN_ROOT=$out/root
mkdir -p "$ZARN_ROOT"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  "$machine" stop >/dev/null 2>&1
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$out"/*.log; do echo "--- $log"; cat "$log"; done
  exit 1
}

# The machine, serving. The pedal's times run on the machine's real clock
# from its start, while the console, Xvfb, xev and ZFWAKeys start one after
# another: on a loaded machine that takes longer than the shipped
# description's 5 s, so the test's own copy presses at 20 s and 21 s (the
# wait for xev below ends as soon as the keys are there).
pedal_times=${ZARN_PEDAL_TIMES:-20:21}
sed -E "s/pedal=[0-9]+:[0-9]+/pedal=$pedal_times/" "$description" >"$out/pedal.machine"
grep -q "pedal=$pedal_times" "$out/pedal.machine" || fail "$description has no pedal times to move"
fifo=$out/machine.fifo
mkfifo "$fifo"
"$machine" serve --machine "$out/pedal.machine" >"$fifo" 2>&1 &
pids+=($!)
exec 3<"$fifo"
served=""
while read -r line <&3; do
  echo "$line" >>"$out/machine.log"
  case $line in "zarn-machine: serving "*) served=yes; break ;; esac
done
[ "$served" = yes ] || fail "the machine never served"
cat <&3 >>"$out/machine.log" &
started=$(date +%s%N)
since() { echo $(( ($(date +%s%N) - started) / 1000000 )); }

# The user stores the pedal keys with the console (no display needed).
env -u DISPLAY "$console" --pedal-key --quit-after 0.3 >"$out/console.log" 2>&1 || fail "the console failed"
grep -q "attached to the machine" "$out/console.log" || fail "the console did not attach"
grep -q "pedal key 0 is packedKey 0x7405 .*enabled" "$out/console.log" || fail "the console stored no Pedal Down key"
grep -q "pedal key 1 is packedKey 0x7504 " "$out/console.log" || fail "the console stored no Pedal Up key"
echo "the console stored the keys $(since) ms after the machine served"

# An X server of our own, and xev holding the focus (no window manager: the
# focus follows the pointer, which starts in the middle of the screen).
display=""
for n in $(seq 140 199); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=$n; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb ":$display" -screen 0 400x400x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.02; done
[ -e /tmp/.X11-unix/X$display ] || fail "Xvfb did not start"
export DISPLAY=:$display
xev -geometry 400x400+0+0 -event keyboard >"$out/xev.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q . "$out/xev.log" 2>/dev/null && break; sleep 0.02; done

# The pedal service, attached to the machine.
"$service" --quit-after 30 >"$out/service.log" 2>&1 &
service_pid=$!
pids+=($service_pid)
for _ in $(seq 200); do grep -q "attached to the machine" "$out/service.log" && break; sleep 0.02; done
grep -q "attached to the machine" "$out/service.log" || fail "ZFWAKeys did not attach"
echo "ZFWAKeys runs $(since) ms after the machine served"
# A second start on the same machine ends at once.
timeout 10 "$service" --quit-after 30 >"$out/second.log" 2>&1 || fail "the second ZFWAKeys failed"
grep -q "typed 0 key event" "$out/second.log" || fail "the second ZFWAKeys did not end at once"

keys() {
  awk '/^Key(Press|Release) event/ { ev = $1 } /keysym 0x/ && ev { match($0, /keysym 0x[0-9a-f]+, [A-Za-z0-9_]+/); s = substr($0, RSTART, RLENGTH); sub(/.*, /, "", s); print ev, s; ev = "" }' "$out/xev.log"
}
want="KeyPress Control_L
KeyPress Shift_L
KeyPress F5
KeyRelease F5
KeyRelease Control_L
KeyRelease Shift_L
KeyPress Shift_L
KeyPress F6
KeyRelease F6
KeyRelease Shift_L"
for _ in $(seq 2000); do [ "$(keys | wc -l)" -ge 10 ] && break; sleep 0.02; done
got=$(keys)
echo "xev saw $(since) ms after the machine served:"
echo "$got"
kill -TERM $service_pid
wait $service_pid || fail "ZFWAKeys ended with $?"
cat "$out/service.log"
[ "$got" = "$want" ] || fail "xev did not see the pedal's keys in order"
grep -q "typed 10 key event(s): CTRL down, SHIFT down, 0x74 down, 0x74 up, CTRL up, SHIFT up, SHIFT down, 0x75 down, 0x75 up, SHIFT up" "$out/service.log" ||
  fail "ZFWAKeys lists other keys"
# The release came a second after the press: xev's server times of F5 and
# F6 going down.
times=$(awk '/^KeyPress event/ { ev = 1 } ev && /time [0-9]+/ { match($0, /time [0-9]+/); t = substr($0, RSTART + 5, RLENGTH - 5) } ev && /keysym 0x/ { if ($0 ~ /, F5\)/ || $0 ~ /, F6\)/) print t; ev = 0 }' "$out/xev.log")
gap=$(( $(echo "$times" | sed -n 2p) - $(echo "$times" | sed -n 1p) ))
[ $gap -ge 850 ] && [ $gap -le 1300 ] || fail "Pedal Up came ${gap} ms after Pedal Down, not a second"
echo "the pedal's keys reached xev in order, Pedal Up ${gap} ms after Pedal Down"
