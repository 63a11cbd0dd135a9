#!/bin/sh
# A program attached to a served machine plays a 24-bit stereo file through
# the interface wave driver's endpoint and records it back: the machine
# serves a FireWire interface whose first two inputs carry what its first
# two outputs played (tools/machines/wave-firewire.machine), zarn-wave
# attaches to it as any program of the machine does, and numpy finds the
# stream's latency by correlating the recording with the file and checks
# the recording there equal to the file, sample for sample. The machine
# runs on its own clock, in real time; the file is half a second long.
set -eu
machine="$1"
tool="$2"
machines="$3"
dir=$(mktemp -d)
export ZARN_ROOT="$dir/root"
mkdir -p "$ZARN_ROOT"
. "$(dirname "$0")/../serving.sh"
cleanup() {
  serving_cleanup
  rm -rf "$dir"
}
trap cleanup EXIT
serve_machine "$machine" --machine "$machines/wave-firewire.machine"
# The attached program lists the machine's wave endpoints, and none of its
# MIDI ports among them. The interface's wave child comes a moment after
# the machine serves, once the interface driver has the unit.
for _ in $(seq 1 200); do
  "$tool" list > "$dir/list" 2>&1 || true
  grep -q "^output 0: " "$dir/list" && grep -q "^input 0: " "$dir/list" && break
  sleep 0.1
done
cat "$dir/list"
grep -q "^output 0: ZARN Phones 1-2 (on the served machine)$" "$dir/list"
grep -q "^input 0: ZARN Mic/Instrument 1-2 (on the served machine)$" "$dir/list"
if grep -q "Tavrikmk3" "$dir/list"; then echo "a MIDI port is listed as a wave endpoint"; exit 1; fi
sox -R -n -r 44100 -c 2 -b 24 "$dir/in.wav" synth 0.5 pinknoise sine 550 vol 0.5
"$tool" --raw play "$dir/in.wav" "$dir/rec.wav"
test "$(soxi -c "$dir/rec.wav")" = 2
test "$(soxi -b "$dir/rec.wav")" = 24
/usr/bin/python3 - "$dir/in.wav" "$dir/rec.wav" <<'PY'
import struct, sys, numpy as np
def load(path):
    raw = open(path, 'rb').read()
    at = 12
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack('<I', raw[at + 4:at + 8])[0]
        if tag == b'data':
            b = np.frombuffer(raw[at + 8:at + 8 + size], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
            v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
            v = np.where(v & 0x800000, v - (1 << 24), v)
            return v.reshape(-1, 2)
        at += 8 + size + (size & 1)
    raise SystemExit(path + ': no data')
played, recorded = load(sys.argv[1]), load(sys.argv[2])
assert not np.array_equal(played[:, 0], played[:, 1]), 'the channels of the played file are equal'
assert np.count_nonzero(played & 0xFF), 'the file has no low byte to lose'
n = len(played)
assert len(recorded) > n, (len(recorded), n)
size = len(recorded) + n
match = np.zeros(size)
for c in range(2):
    p, r = played[:, c].astype(np.float64), recorded[:, c].astype(np.float64)
    match += np.fft.irfft(np.fft.rfft(r, size) * np.conj(np.fft.rfft(p, size)), size)
lag = int(np.argmax(match[:len(recorded) - n + 1]))
assert lag >= 1024, 'latency %d, below the 1024 frames the loop takes' % lag
heard = recorded[lag:lag + n]
wrong = np.flatnonzero((heard != played).any(axis=1))
assert len(wrong) == 0, 'at latency %d, %d frames differ, first %s' % (lag, len(wrong), wrong[:5])
print('the recording equals the file, all 24 bits, at the stream latency of %d frames' % lag)
PY
# The machine stops cleanly after the stream: the interface's transport and
# the wave driver's buffers are gone before the unit is pulled.
stop_machine
