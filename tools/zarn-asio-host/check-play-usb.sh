#!/bin/sh
# Plays two seconds through the USB interface family's stream driver with
# zarn-asio-host and checks with numpy what the interface took from outputs
# 1-2: 1000 Hz within 0.5 Hz and -6.02 dBFS within 0.05 dB on both
# channels, the two channels alike sample for sample.
set -e
host="$1"
out="${ZARN_ROOT:-/tmp}/zarn-asio-host-play-usb.wav"
mkdir -p "$(dirname "$out")"
"$host" play-usb "$out" 2
# The system interpreter, where python3-numpy installs.
/usr/bin/python3 - "$out" <<'PY'
import sys, wave
import numpy as np
w = wave.open(sys.argv[1], "rb")
assert w.getnchannels() == 2 and w.getsampwidth() == 4, "not 32-bit stereo"
rate = w.getframerate()
data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i4").reshape(-1, 2)
assert len(data) >= 2 * rate, "short: %d frames" % len(data)
assert np.array_equal(data[:, 0], data[:, 1]), "the two outputs differ"
for c in range(2):
    x = data[:, c].astype(np.float64) / 2**31
    n = len(x)
    window = np.hanning(n)
    spectrum = np.abs(np.fft.rfft(x * window, 16 * n))
    k = int(np.argmax(spectrum))
    # Parabolic peak refinement on the log spectrum.
    a, b, g = np.log(spectrum[k - 1:k + 2])
    peak = k + 0.5 * (a - g) / (a - 2 * b + g)
    hz = peak * rate / (16 * n)
    rms = np.sqrt(np.mean(x ** 2))
    dbfs = 20 * np.log10(rms * np.sqrt(2))
    print("channel %d: %.3f Hz, %.3f dBFS" % (c + 1, hz, dbfs))
    assert abs(hz - 1000) <= 0.5, "frequency %.3f" % hz
    assert abs(dbfs + 6.02) <= 0.05, "level %.3f dBFS" % dbfs
print("numpy: capture checked")
PY
