#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""Re-encodes an 8-bit RGBA, non-interlaced PNG with filter type 0 ("none") on
every row, keeping every other chunk as it is. The pixels do not change, but
decoding at start-up takes half the work, as no filter has to be undone per
byte. Usage: unfilter_png.py IN OUT (IN and OUT may be the same file)"""
import struct, sys, zlib

def chunks(data):
    i = 8
    while i < len(data):
        n, kind = struct.unpack('>I4s', data[i:i + 8])
        yield kind, data[i + 8:i + 8 + n]
        i += 12 + n

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

src = open(sys.argv[1], 'rb').read()
parts = list(chunks(src))
ihdr = next(body for kind, body in parts if kind == b'IHDR')
width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', ihdr)
assert (depth, colour, interlace) == (8, 6, 0), 'expects 8-bit RGBA, not interlaced'
raw = zlib.decompress(b''.join(body for kind, body in parts if kind == b'IDAT'))
bpp, stride = 4, width * 4
rows, previous, at = [], bytearray(stride), 0
for _ in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = previous[x]
        c = previous[x - bpp] if x >= bpp else 0
        if kind == 1:
            line[x] = (line[x] + a) & 255
        elif kind == 2:
            line[x] = (line[x] + b) & 255
        elif kind == 3:
            line[x] = (line[x] + ((a + b) >> 1)) & 255
        elif kind == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    previous = line
idat = zlib.compress(b''.join(b'\x00' + row for row in rows), 9)
out, written = [src[:8]], False
for kind, body in parts:
    if kind == b'IDAT':
        if not written:
            out.append(chunk(b'IDAT', idat))
            written = True
    else:
        out.append(chunk(kind, body))
open(sys.argv[2], 'wb').write(b''.join(out))
