#!/bin/sh
# Plays two-channel files whose channels differ (pink noise on the left, a
# sine on the right, made with sox) through zarn-wave on booted machines
# whose wave drivers run on their parents' real children: a FireWire
# interface looping its outputs 1-2 back to its inputs (the interface
# driver's FireWire stream engine), and the PCI card with a box cabled
# from each output to the input of the same number. Each file goes once as
# 16-bit and once as 32-bit PCM, on WaveCyclic and on WaveRT endpoints.
# numpy finds the stream's latency by correlating the whole recording with
# the file, then checks the recording there equal to the file, sample for
# sample (32-bit samples as the parents carry them: 24 bits), the latency
# at least the loop's own delay and the same in every run of one machine.
set -eu
tool="$1"
machines="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
run() {  # <machine> <rate> <least latency> <flag option> <flags...>
  machine="$1" rate="$2" least="$3" option="$4"
  shift 4
  : > "$dir/lags"
  for bits in 16 32; do
    sox -R -n -r "$rate" -c 2 -b $bits "$dir/in$bits.wav" synth 0.5 pinknoise sine 550 vol 0.5
    for flags in "$@"; do
      rec="$dir/rec-$bits-$flags.wav"
      "$tool" --machine "$machines/$machine" "$option" "$flags" --raw play "$dir/in$bits.wav" "$rec"
      test "$(soxi -c "$rec")" = 2
      test "$(soxi -r "$rec")" = "$rate"
      /usr/bin/python3 - "$dir/in$bits.wav" "$rec" $bits "$least" >> "$dir/lags" <<'PY'
import struct, sys, numpy as np
def load(path, bits):
    raw = open(path, 'rb').read()
    at = 12
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack('<I', raw[at + 4:at + 8])[0]
        if tag == b'data':
            return np.frombuffer(raw[at + 8:at + 8 + size], dtype=np.int16 if bits == 16 else np.int32).reshape(-1, 2)
        at += 8 + size + (size & 1)
    raise SystemExit(path + ': no data')
bits = int(sys.argv[3])
played, recorded = load(sys.argv[1], bits), load(sys.argv[2], bits)
if bits == 32:
    played = played & ~np.int32(0xFF)
    recorded = recorded & ~np.int32(0xFF)
assert not np.array_equal(played[:, 0], played[:, 1]), 'the channels of the played file are equal'
n = len(played)
assert len(recorded) > n, (len(recorded), n)
# The latency: where the file, both channels summed, best matches the
# recording.
size = len(recorded) + n
match = np.zeros(size)
for c in range(2):
    p, r = played[:, c].astype(np.float64), recorded[:, c].astype(np.float64)
    match += np.fft.irfft(np.fft.rfft(r, size) * np.conj(np.fft.rfft(p, size)), size)
lag = int(np.argmax(match[:len(recorded) - n + 1]))
assert lag >= int(sys.argv[4]), 'latency %d, below the least the loop takes (%s)' % (lag, sys.argv[4])
heard = recorded[lag:lag + n]
wrong = np.flatnonzero((heard != played).any(axis=1))
assert len(wrong) == 0, 'at latency %d, %d frames differ, first %s' % (lag, len(wrong), wrong[:5])
print(lag)
PY
    done
  done
  lags=$(sort -u "$dir/lags")
  test "$(echo "$lags" | wc -l)" = 1 || { echo "$machine: the latency changed between runs: $lags"; exit 1; }
  echo "$machine: every recording equal to its file at the stream's latency of $lags frames"
}
# The FireWire unit's cable alone delays by 1024 frames; the card's box by
# its converters' frames.
run wave-firewire.machine 48000 1024 --wave-flags 2 6
run asio-loopback.machine 44100 1 --card-wave-flags 0 1
