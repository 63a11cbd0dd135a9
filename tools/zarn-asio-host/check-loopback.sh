#!/bin/sh
# Plays a 1 kHz sine at -6.02 dBFS through the PCI card's stream driver to
# a box whose outputs are cabled back to its inputs (after a quarter second
# of silence) and records inputs 1-2 with zarn-asio-host, at the rate asked
# for (the card's own when none) for the seconds asked for (2 by default),
# all on the machine's manual clock; numpy checks the WAV file: 1000 Hz
# within 0.5 Hz and -6.02 dBFS within 0.05 dB on both channels, the sine
# coming back as many samples late as the input and output latencies the
# driver reports add up to, within one, every sample of it the sine played
# from there to the end, and the low byte of every sample 0 (the packed
# card carries 24 bits).
#
#   check-loopback.sh <zarn-asio-host> <machine> [rate] [seconds]
set -e
host="$1"
machine="$2"
rate="${3:-}"
seconds="${4:-2}"
out="${ZARN_ROOT:-/tmp}/zarn-asio-host-loopback${rate:+-$rate}.wav"
mkdir -p "$(dirname "$out")"
said="$out.txt"
"$host" --machine "$machine" ${rate:+--rate "$rate"} --lead 0.25 record "$out" "$seconds" | tee "$said"
latencies=$(sed -n 's/^latencies: \([0-9]*\) in, \([0-9]*\) out$/\1 \2/p' "$said")
start=$(sed -n 's/^sine: starts at host sample \([0-9]*\)$/\1/p' "$said")
[ -n "$latencies" ] && [ -n "$start" ] || { echo "the host did not say its latencies and where the sine starts"; exit 1; }
# The system interpreter, where python3-numpy installs.
/usr/bin/python3 - "$out" $latencies "$start" "${rate:-0}" "$seconds" <<'PY'
import sys, wave
import numpy as np
path, latency_in, latency_out, start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
asked, seconds = int(sys.argv[5]), float(sys.argv[6])
w = wave.open(path, "rb")
assert w.getnchannels() == 2 and w.getsampwidth() == 4, "not 32-bit stereo"
rate = w.getframerate()
assert asked == 0 or rate == asked, "recorded at %d Hz, not %d" % (rate, asked)
data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i4").reshape(-1, 2)
assert np.all((data & 0xFF) == 0), "a sample has a low byte"
expected = latency_in + latency_out
amplitude = 10 ** (-6.0206 / 20)
length = int(round(seconds * rate))
for c in range(2):
    x = data[:, c].astype(np.float64) / 2**31
    loud = np.nonzero(np.abs(x) > 1e-3)[0]
    assert len(loud), "channel %d: the sine never came back" % (c + 1)
    onset = int(loud[0]) - start
    # The lag whose shifted sine fits the recording best near the onset.
    window = min(len(x), start + onset + 48 + rate // 4)
    n = np.arange(window)
    best = None
    for lag in range(max(0, onset - 48), onset + 48):
        t = n - start - lag
        reference = np.where(t >= 0, amplitude * np.sin(2 * np.pi * 1000 * t / rate), 0.0)
        residual = np.sqrt(np.mean((x[:window] - reference) ** 2))
        if best is None or residual < best[1]:
            best = (lag, residual)
    lag, residual = best
    print("channel %d: the sine comes back %d samples late (latencies %d + %d = %d), residual %.2e" %
          (c + 1, lag, latency_in, latency_out, expected, residual))
    assert abs(lag - expected) <= 1, "lag %d, not %d" % (lag, expected)
    assert residual < 1e-4, "the recording is not the sine played"
    sine = x[start + lag: start + lag + length]
    assert len(sine) >= length - 1, "short: %d frames of sine, not %d" % (len(sine), length)
    # Every sample from the onset to the end: no period lost or doubled.
    t = np.arange(len(sine))
    worst = np.max(np.abs(sine - amplitude * np.sin(2 * np.pi * 1000 * t / rate)))
    print("channel %d: %.1f s of sine, largest difference from the sine played %.2e" % (c + 1, len(sine) / rate, worst))
    assert worst < 2.0 ** -22, "the sine is broken %.2e" % worst
    m = len(sine)
    pad = max(1, (1 << 24) // m)
    spectrum = np.abs(np.fft.rfft(sine * np.hanning(m), pad * m))
    k = int(np.argmax(spectrum))
    a, b, g = np.log(spectrum[k - 1:k + 2])
    hz = (k + 0.5 * (a - g) / (a - 2 * b + g)) * rate / (pad * m)
    dbfs = 20 * np.log10(np.sqrt(np.mean(sine ** 2)) * np.sqrt(2))
    print("channel %d: %.3f Hz, %.3f dBFS" % (c + 1, hz, dbfs))
    assert abs(hz - 1000) <= 0.5, "frequency %.3f" % hz
    assert abs(dbfs + 6.02) <= 0.05, "level %.3f dBFS" % dbfs
print("numpy: loopback checked")
PY
# The recording of a minute is large: it goes once checked.
[ "$seconds" = 2 ] || rm -f "$out"
