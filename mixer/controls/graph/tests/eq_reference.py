# An independent model of the console's EQ bands for the kernel's tests:
# designs each band's second-order sections from the band formulas in double
# precision and evaluates them with scipy.signal.sosfreqz.
#
#   response(kind, f_hz, gain_db, q, order, fs, freqs) -> dB at freqs
#   butter_response(kind, order, f_hz, fs, freqs)      -> dB of scipy's
#                                                         own Butterworth
# kind: 1 low shelf, 2 high shelf, 3 low-pass, 4 high-pass, 5..8 peaking.
#
# The console's sections hold single-precision coefficients, and the band
# formulas narrow a few intermediate values (the tangent, the shelf's slope
# term); the model rounds at those same places, so that deep in a stopband
# the comparison measures the design, not float rounding.
import math

import numpy as np
from scipy import signal

BUTTERWORTH_ZETA = {
    2: [math.cos(math.pi / 4)],
    3: [0.5],
    4: [math.cos(math.pi / 8), math.cos(3 * math.pi / 8)],
    5: [math.cos(math.pi / 5), math.cos(2 * math.pi / 5)],
    6: [math.cos(math.pi / 12), math.cos(3 * math.pi / 12), math.cos(5 * math.pi / 12)],
}


def f32(v):
    return float(np.float32(v))


def f32s(section):
    return [f32(v) for v in section]


def shelf(low, w0, g, s):
    if g == 1.0:
        return [1, 0, 0, 1, 0, 0]
    t = f32(math.tan(w0 / 2))
    t2 = t * t
    if g >= 1:
        a, d, c, e = g, 1.0, f32(g ** s), 1.0
    else:
        a, d, c, e = 1.0, 1 / g, 1.0, 1 / f32(g ** s)
    if s < 0:
        c = e = min(c, e)
    h = math.sqrt(2 * a) * t / c
    if low:
        gg = math.sqrt(2 * d) * t / e
        r = 1 + gg + d * t2
        return [(1 + h + a * t2) / r, 2 * (a * t2 - 1) / r, (1 - h + a * t2) / r,
                1, 2 * (d * t2 - 1) / r, (1 - gg + d * t2) / r]
    gg = math.sqrt(2 / d) * t / e
    r = 1 + gg + t2 / d
    n = d + math.sqrt(2 * d) * t / e + t2
    return [(a + h + t2) / n, 2 * (t2 - a) / n, (a - h + t2) / n,
            1, 2 * (t2 / d - 1) / r, (1 - gg + t2 / d) / r]


def pass_sections(low, w0, order, single=False):
    # The console computes these sections in single precision throughout
    # (single=True); cos w0 near 1 then cancels in 0.5 - 0.5 cos w0.
    num = np.float32 if single else float
    w0 = num(w0)
    sections = []
    zetas = BUTTERWORTH_ZETA.get(order, [])
    for zeta in zetas:
        alpha = num(np.sin(w0)) * num(zeta)
        e = num(1) / (num(1) + alpha)
        c = num(np.cos(w0))
        b0 = (num(0.5) - num(0.5) * c) * e if low else (num(0.5) + num(0.5) * c) * e
        b1 = num(2) * b0 if low else num(-2) * b0
        sections.append([b0, b1, b0, 1, num(-2) * c * e, (num(1) - alpha) * e])
    if order % 2 == 1:
        t = num(f32(math.tan(float(w0) / 2)))
        c = num(1) / (t + num(1))
        b = [c * t, c * t] if low else [c, -c]
        sections.append([b[0], b[1], 0, 1, (t - num(1)) * c, 0])
    return [[float(v) for v in x] for x in sections]


def peak_q(kind, w0, g, r):
    gm = min(g, 10.0)
    if gm < 1:
        gm = 1 / gm
    if kind == 5:
        p = ((0.06790076029862 - 0.00272966913573 * gm) * gm - 0.62008713765889) * gm + 3.08925034592303
    elif kind == 6:
        p = 0.24102762131562 * gm + 0.94395883259471
    elif kind == 7:
        p = 0.99403502283283
    else:
        p = 0.09527816404023 * gm + 0.0531971871909
    return max(0.0, 0.333 * w0 - 0.075) + p * r


def peak(kind, w0, g, q):
    if g == 1.0:
        return [1, 0, 0, 1, 0, 0]
    o = 2 ** (3.01 - q)
    r = 16.0 if o == 1 else (o + 1) / (2 * (o - 1))
    r = min(max(r, 0.4), 16.0)
    b = min(w0 / peak_q(kind, w0, g, r), 0.99 * math.pi)
    f = math.sqrt(1 / g) * math.tan(b / 2)
    k1 = -math.cos(w0)
    k2 = (1 - f) / (1 + f)
    gd = (g + 1) / 2
    ga = (1 - g) / 2
    a1 = (1 + k2) * k1
    return [ga * k2 + gd, a1, gd * k2 + ga, 1, a1, k2]


def sections(kind, f_hz, gain_db, q, order, fs):
    # The band frequency reaches the console in single precision.
    w0 = f32(2 * math.pi * f_hz / fs)
    g = 10 ** (gain_db / 20)
    if kind in (1, 2):
        return [f32s(shelf(kind == 1, w0, g, (q - 0.01) * 0.75 / 2.99 - 0.25))]
    if kind in (3, 4):
        return pass_sections(kind == 3, w0, order, single=True)
    return [f32s(peak(kind, w0, g, q))]


def db(sos, freqs, fs):
    _, h = signal.sosfreqz(np.array(sos, dtype=float), worN=np.asarray(freqs, dtype=float), fs=fs)
    return 20 * np.log10(np.maximum(np.abs(h), 1e-300))


def response(kind, f_hz, gain_db, q, order, fs, freqs):
    return db(sections(kind, f_hz, gain_db, q, order, fs), freqs, fs)


def butter_response(kind, order, f_hz, fs, freqs):
    sos = signal.butter(order, f_hz, btype='lowpass' if kind == 3 else 'highpass', fs=fs, output='sos')
    return db(sos, freqs, fs)


def butter_matches_model(kind, order, f_hz, fs, freqs, floor_db):
    # scipy's own Butterworth against the double-precision model of the
    # same sections: the design matches wherever the response is above the
    # floor. Prints the largest difference.
    ours = db(pass_sections(kind == 3, 2 * math.pi * f_hz / fs, order), freqs, fs)
    theirs = butter_response(kind, order, f_hz, fs, freqs)
    keep = theirs > floor_db
    return float(np.max(np.abs(ours[keep] - theirs[keep])))
