#!/bin/sh
# Plays 16-bit and 32-bit stereo sines made with sox (a different tone in
# each channel, so a swapped or doubled channel shows) through zarn-wave, once
# on WaveCyclic and once on WaveRT endpoints, and checks the recordings: soxi
# reads 2 channels at 48000 Hz, numpy finds them equal to what was played
# (32-bit samples as the interface carries them: 24 bits). A file that
# starts with silence comes back aligned too.
set -eu
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sox -n -r 48000 -c 2 -b 16 "$dir/sine16.wav" synth 0.5 sine 1000 sine 1500 vol 0.5
sox -n -r 48000 -c 2 -b 32 "$dir/sine32.wav" synth 0.5 sine 440 sine 550 vol 0.5
sox -n -r 48000 -c 2 -b 16 "$dir/sinepad16.wav" synth 0.5 sine 660 sine 880 vol 0.5 pad 0.03 0
"$tool" list | grep -q '^output 0: ZARN Analog 1 1-2 (WaveCyclic)$'
"$tool" --wave-flags 6 list | grep -q '^input 3: ZARN Analog 7 7-8 (WaveRT)$'
for flags in 2 6; do
  for name in sine16 sine32 sinepad16; do
    bits=$(soxi -b "$dir/$name.wav")
    "$tool" --wave-flags $flags play "$dir/$name.wav" "$dir/rec-$name-$flags.wav"
    test "$(soxi -c "$dir/rec-$name-$flags.wav")" = 2
    test "$(soxi -r "$dir/rec-$name-$flags.wav")" = 48000
    /usr/bin/python3 - "$dir/$name.wav" "$dir/rec-$name-$flags.wav" $bits <<'PY'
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
n = len(played)
assert len(recorded) == n, (len(recorded), n)
assert not np.array_equal(played[:, 0], played[:, 1]), 'the channels of the played file are equal'
assert np.array_equal(played, recorded), np.flatnonzero((played != recorded).any(axis=1))[:5]
PY
  done
done
echo "zarn-wave loop: all recordings equal"
