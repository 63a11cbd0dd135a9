# A generator of the USB interfaces' DSP words of its own, for the DSP
# model's tests: each word computed from the DSP's design, the steps that
# the DSP narrows to single precision in numpy float32, the rest in double
# precision, every word saturated (clamped to the int32 range, NaN to the
# lowest, then truncated toward zero).
#
#   pass_words(freq, order, enabled, rate)                 -> 9 words
#   band_words(freq, gain, q, type, enabled, rate)         -> 3 words
#   shelf_words(low, freq, gain, q, type, enabled, rate)   -> 5 words
#   comp_words(thr, knee, ratio, makeup, att, rel, en, rate) -> 8 words
#   time_words(a, b, c, rate)                              -> 4 words
#   matrix_words(te, to, width, st, ms, oddmid, ie, io)    -> 4 words
#   mono_send(bus, bmute, send, pan, mute, solo, anysolo)  -> 2 words
#   stereo_send(bus, bmute, send, bal, width, bmode, mute, solo, anysolo) -> 4
#   smoothing(rate), sine_freq(hz, rate), level(db)        -> 1 word
#   bilinear_allpass(freq, rate)                            -> 1 word
#   butterworth_sines(order) -> the dampings of scipy's Butterworth
#                               prototype's complex pole pairs, largest first
import math

import numpy as np

F32 = np.float32
TWO_PI_F = float(F32(2 * math.pi))
PI_F = float(F32(math.pi))
HALF_PI_F = float(F32(math.pi / 2))
DB_LOG2 = 0.166096404744368


def sat(x):
    if not x > -2.0 ** 31:
        return -(2 ** 31)
    if x >= 2.0 ** 31 - 1:
        return 2 ** 31 - 1
    return int(x)


def gain_of(db):
    return 2.0 ** (db * DB_LOG2)


def clamp_hz(f):
    if not f > 20:
        return 20.0
    return 20000.0 if f >= 20000 else f


def limit(x, lo, hi):
    return lo if x < lo else hi if x > hi else x


def quarter_cos(t):
    # the equal-power law: exact at both ends
    if t == 0.0:
        return 1.0
    if t == 1.0:
        return 0.0
    return math.cos(t * HALF_PI_F)


def smoothing(rate):
    return sat((1 - math.exp(-1 / (rate * 0.01 * 0.0625))) * 2.0 ** 31)


def sine_freq(hz, rate):
    return sat(hz * 2 / rate * 2.0 ** 31)


def level(db):
    return sat(gain_of(db) * 2.0 ** 31)


def bilinear_allpass(freq, rate):
    t = math.tan(freq * TWO_PI_F / rate / 2)
    return sat((t - 1) / (t + 1) * 2.0 ** 31)


def butterworth_sines(order):
    from scipy import signal
    _, poles, _ = signal.buttap(order)
    return sorted((-p.real for p in poles if p.imag > 1e-12), reverse=True)


def pass_words(freq, order, enabled, rate):
    w = freq * TWO_PI_F / rate
    sign = -1.0 if w > HALF_PI_F else 1.0
    cw, sw = math.cos(w), math.sin(w)
    c = sat(cw * 2.0 ** 31)
    out = []
    left = order
    for i in range(3):
        if left == 0:
            k, mode = 0, -1
        elif left == 1:
            k = sat((sw + cw - 1) / (cw - sw - 1) * 2.0 ** 31)
            mode = 0 if enabled else -1
            left = 0
        else:
            theta = float((order // 2 - i) * 2 - 1) / (2 * order) * PI_F
            t = math.sin(theta) * 2 * sw
            k = sat((2 - t) * sign / (t + 2) * 2.0 ** 31)
            mode = 1 if enabled else -1
            left -= 2
        out += [k, c, mode]
    return out


def single_q(q):
    with np.errstate(all='ignore'):
        x = F32(3.01) - F32(q)
        v = F32(2.0 ** float(x))
        qq = (v + F32(1)) / ((v - F32(1)) * F32(2))
    if not qq < F32(16):
        qq = F32(16)
    elif qq <= F32(0.4):
        qq = F32(0.4)
    return float(qq)


def band_words(freq, gain_db, q, kind, enabled, rate):
    gain = limit(gain_db, -20.0, 20.0) if enabled else 0.0
    f = clamp_hz(freq)
    w = f * TWO_PI_F / rate
    g = limit(gain_of(gain), 2.0 ** -3.32192809488736, 2.0 ** 3.32192809488736)
    if g < 1:
        g = 1 / g
    qq = single_q(q)
    if kind == 0:
        t = (((0.06790076029862 - g * 0.00272966913573) * g - 0.62008713765889) * g + 3.08925034592303) * qq
    elif kind == 1:
        t = (g * 0.24102762131562 + 0.94395883259471) * qq
    elif kind == 2:
        t = qq * 0.99403502283283
    else:
        t = (g * 0.09527816404023 + 0.0531971871909) * qq
    bw = float(F32(max(0.0, w * 0.333 - 0.075) + t))
    return [sat(f * 4096), sat(gain * 2.0 ** 26), sat(bw * 2.0 ** 26)]


def shelf_words(low, freq, gain_db, q, kind, enabled, rate):
    if kind != 4:
        t = math.tan(clamp_hz(freq) * TWO_PI_F / rate * 0.5)
        return band_words(freq, gain_db, q, kind, enabled, rate) + [sat((t - 1) / (t + 1) * 2.0 ** 31), 1 << 29]
    f = clamp_hz(freq)
    d = gain_of(limit(gain_db, -12.0, 12.0)) if enabled else 1.0
    t = math.tan(f * TWO_PI_F / rate * 0.5)
    if d < 1:
        t = t / d if low else t * d
    w3, w4 = sat((t - 1) / (t + 1) * 2.0 ** 31), sat(d * 2.0 ** 29)
    qn = float((F32(q) - F32(0.01)) / F32(2.99) + F32(0.0))
    g = gain_of(gain_db)
    omega = freq * TWO_PI_F / rate
    boost = g >= 1
    if g < 1:
        g = 1 / g
    if low:
        e = math.log(omega) + 0.5698637595221749
        f1 = e * 0.9934066545352607
        e2 = e - 0.44196978314925006
        s = e2 * 0.4240622111790603 / (abs(e2) * 0.8481244223581206 + 2) + 0.5
        big_d = s * s * (0.44196978314925006 - f1) + f1
    else:
        e = math.log(omega) - 0.4276027877517821
        e2 = e - 0.28577759968336586
        s = e2 * 0.6170226616278097 / (abs(e2) * 1.2340453232556194 + 2) + 0.5
        big_d = e * 1.0214434079164358 * (1 - s * s) + s * s * (e * 3.6420760595633124 - 0.755046154482889)
    c = 1 - (g - 1) * qn * 0.21833333333333332
    a = c if boost else 1 / c
    b = (1 / c) * 0.446
    fc = math.exp(big_d) * rate * 0.15915493866300567
    with np.errstate(all='ignore'):
        gain_word = sat(20 * float(np.log10(a)) * 2.0 ** 26) if enabled else 0
    return [sat(fc * 4096), gain_word, sat(b * 2.0 ** 26), w3, w4]


def comp_words(thr, knee, ratio, makeup, attack, release, enabled, rate):
    h = rate * 0.0625
    with np.errstate(all='ignore'):
        slope = (1 / ratio - 1) if ratio != 0 else math.inf
    out = [sat(thr * 2.0 ** 23 + 369098752), sat(knee * 2.0 ** 23), sat(slope * 2.0 ** 31),
           sat((1 - math.exp(-1000 / (h * attack))) * 2.0 ** 31),
           sat((1 - math.exp(-1000 / (h * release))) * 2.0 ** 31), 0 if enabled else 1]
    w = a = 0.0
    if enabled:
        with np.errstate(all='ignore'):
            T, K, R = F32(thr), F32(knee), F32(ratio)
            F = (R - F32(1)) / R
            if T - K > F32(0):
                E = F32(0)
            elif T + K > F32(0):
                D = -((T - K) / K)
                E = F * K * F32(-0.25) * D * D
            else:
                E = T * F
            w = float(F32(makeup) - E)
        a = w if w < 24 else 24.0
    return out + [sat(gain_of(a) * 2.0 ** 27), sat(gain_of(w - a) * 2.0 ** 27)]


def time_words(a_ms, b_ms, c_ms, rate):
    d = rate * 0.0625 / 1000
    e = math.tan(0.5 / (d * limit(a_ms, 10, 10000)))
    g = math.tan(0.5 / (d * limit(b_ms, 10, 10000)))
    hold = limit(d * limit(c_ms, 100, 100000), 0, 2.0 ** 31 - 1)
    return [sat((1 - (1 - e) / (e + 1)) * 2.0 ** 31), sat((1 - g) / (g + 1) * 2.0 ** 31), int(hold),
            1 if c_ms > 100000 else 0]


def matrix_words(trim_even, trim_odd, width, stereo, mid_side, odd_first, inv_even, inv_odd):
    ge, go = gain_of(trim_even), gain_of(trim_odd)
    if not stereo:
        el, orr, er, ol = (-ge if inv_even else ge), (-go if inv_odd else go), 0.0, 0.0
    elif mid_side:
        h = width * 0.5
        el, er, ol, orr = (h, -h, 0.5, 0.5) if odd_first else (0.5, 0.5, h, -h)
        if inv_even:
            el, er = -el, -er
        if inv_odd:
            ol, orr = -ol, -orr
        el, er, ol, orr = el * ge, er * ge, ol * ge, orr * ge
    else:
        c = width * 0.5
        a = quarter_cos(0.5 - c) * ge
        b = quarter_cos(c + 0.5) * ge
        el, er, ol, orr = (b, a, a, b) if odd_first else (a, b, b, a)
        if inv_even:
            el, ol = -el, -ol
        if inv_odd:
            er, orr = -er, -orr
    return [sat(v * 2.0 ** 29) for v in (el, ol, er, orr)]


def bus_gain(bus, muted):
    return float(F32(0.0 if muted else bus))


def mono_send(bus, bus_muted, send, pan, muted, solo, any_solo):
    if muted or (any_solo and not solo) or send == 0:
        l = r = 0.0
    else:
        c = pan * 0.5
        l = quarter_cos(c + 0.5) * send
        r = quarter_cos(0.5 - c) * send
    m = bus_gain(bus, bus_muted)
    return [sat(m * l * 2.0 ** 29), sat(m * r * 2.0 ** 29)]


def stereo_send(bus, bus_muted, send, balance, width, balance_mode, muted, solo, any_solo):
    if muted or (any_solo and not solo) or send == 0:
        ll = lr = rl = rr = 0.0
    elif balance_mode:
        lr = rl = 0.0
        if balance >= 0:
            ll, rr = quarter_cos(balance) * send, send
        else:
            ll, rr = send, quarter_cos(-balance) * send
    else:
        c = width * 0.5
        ll = rr = quarter_cos(0.5 - c) * send
        lr = rl = quarter_cos(c + 0.5) * send
    m = bus_gain(bus, bus_muted)
    return [sat(m * g * 2.0 ** 29) for g in (ll, lr, rl, rr)]
