#!/usr/bin/env python3
"""Counts the lit rows of a strip meter in a console screenshot.

    meter-pixels.py <png> <x> <y> <width> <height>

The box is the meter's place in the window's client area; the screenshot
also holds the menu bar above it, so the box is searched down to 40 pixels
lower. A lit pixel is a bright green-to-yellow one (the meter's segments);
an unlit segment is dark. Prints the lit rows: those with half the box's
width lit or more (a lit bar is many rows, a peak-hold mark one or two)."""
import struct
import sys
import zlib

import numpy


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, width, height, depth, colour = 8, b"", 0, 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit(f"{path}: an 8-bit RGB or RGBA picture was expected")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = numpy.zeros((height, stride), dtype=numpy.int32)
    previous = numpy.zeros(stride, dtype=numpy.int32)
    for r in range(height):
        line = raw[r * (stride + 1):(r + 1) * (stride + 1)]
        kind, row = line[0], numpy.frombuffer(line[1:], dtype=numpy.uint8).astype(numpy.int32)
        if kind == 0:
            out = row
        elif kind == 2:
            out = (row + previous) & 0xFF
        else:
            out = numpy.zeros(stride, dtype=numpy.int32)
            for i in range(stride):
                a = out[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                if kind == 1:
                    pred = a
                elif kind == 3:
                    pred = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                out[i] = (row[i] + pred) & 0xFF
        rows[r] = out
        previous = out
    return rows.reshape(height, width, channels)[:, :, :3]


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    picture = read_png(sys.argv[1])
    x, y, w, h = (int(v) for v in sys.argv[2:])
    box = picture[y:y + h + 40, x:x + w]
    red, green, blue = box[:, :, 0], box[:, :, 1], box[:, :, 2]
    lit = (green > 150) & (green > blue + 60) & (red + green > 300)
    print(int((lit.sum(axis=1) * 2 >= w).sum()))


main()
