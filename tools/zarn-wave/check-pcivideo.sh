#!/bin/sh
# Boots a machine with a Sarvex video card (its "Analog" input looped back
# from outputs 1-2), lists its wave endpoints, plays a 1 kHz sine made with
# sox into the first "Audio A" pair and records "Analog": numpy finds the
# card's output capture at 1000 Hz within 0.5 Hz and at the file's level
# within 0.05 dB, and the recording the same sine.
set -eu
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
loop=silence,silence,silence,silence,silence,silence,silence,silence,silence,silence,loopback:0,loopback:1
echo "pcie Sarvex product=pcivideo model=1 sources=$loop" > "$dir/sarvex.machine"
sox -n -r 48000 -c 2 -b 16 "$dir/sine.wav" synth 0.5 sine 1000 vol 0.5
"$tool" --machine "$dir/sarvex.machine" list > "$dir/list"
test "$(grep -c '^output' "$dir/list")" = 8
test "$(grep -c '^input' "$dir/list")" = 6
# The endpoints go by the card's names, a pair number where a name repeats.
for name in "Audio A 1-2" "Audio B 7-8" "HDMI 3-4" "S/PDIF" "Analog"; do
  grep -q "^[a-z]* [0-9]*: $name (WaveCyclic)\$" "$dir/list" || { echo "no endpoint \"$name\""; cat "$dir/list"; exit 1; }
done
out=$(grep '^output [0-9]*: Audio A 1-2 ' "$dir/list" | sed 's/^output \([0-9]*\):.*/\1/')
in=$(grep '^input [0-9]*: Analog ' "$dir/list" | sed 's/^input \([0-9]*\):.*/\1/')
"$tool" --machine "$dir/sarvex.machine" --output "$out" --input "$in" --capture "$dir/card.wav" \
  play "$dir/sine.wav" "$dir/out.wav"
/usr/bin/python3 - "$dir/sine.wav" "$dir/card.wav" "$dir/out.wav" <<'PY'
import struct, sys, numpy as np
def load(path):
    raw = open(path, 'rb').read()
    at, fmt, data = 12, None, b''
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack('<I', raw[at + 4:at + 8])[0]
        body = raw[at + 8:at + 8 + size]
        if tag == b'fmt ': fmt = struct.unpack('<HHIIHH', body[:16])
        if tag == b'data': data = body
        at += 8 + size + (size & 1)
    channels, bits = fmt[1], fmt[5]
    if bits == 16:
        x = np.frombuffer(data, dtype='<i2').astype(float) / 32768
    else:
        b = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v).astype(float) / (1 << 23)
    return fmt[2], x.reshape(-1, channels)[:, 0]
def measure(path):
    rate, x = load(path)
    sound = np.flatnonzero(np.abs(x) > 1e-3)
    assert len(sound) > 10000, (path, len(sound))
    seg = x[sound[0] + 256:sound[-1] - 256]
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), len(seg) * 16))
    frequency = np.argmax(spectrum) * rate / (len(seg) * 16)
    level = 20 * np.log10(np.sqrt(np.mean(seg ** 2)))
    return frequency, level
f0, l0 = measure(sys.argv[1])
for path in sys.argv[2:]:
    f, l = measure(path)
    assert abs(f - 1000) < 0.5, (path, f)
    assert abs(l - l0) < 0.05, (path, l, l0)
PY
