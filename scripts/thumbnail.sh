#!/usr/bin/env bash
# Remakes the plugin's thumbnail, src/plugin/thumbnail.png: 160x90, the
# effect's defaults on the built-in performer,
# rendered by fxhost. The PNG is written uncompressed (stored deflate blocks,
# no row filters) so that the build reads its pixels with CMake alone
# (cmake/EmbedPngPixels.cmake); run it after a change of the look.
#   bash scripts/thumbnail.sh [FXHOST]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost=${1:-$here/build/bin/fxhost}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$fxhost" render --size 160x90 --start 1.5 --frames 1 -o "$tmp/frame.png" >/dev/null
python3 - "$tmp/frame.png" "$here/src/plugin/thumbnail.png" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
        if kind == b'IDAT': idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), 'an 8-bit RGB or RGBA PNG'
    channels = 4 if colour == 6 else 3
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b, c = prev[x], prev[x - channels] if x >= channels else 0
            if kind == 1: line[x] = (line[x] + a) & 255
            elif kind == 2: line[x] = (line[x] + b) & 255
            elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if channels == 4 else
                    b''.join(bytes(line[i:i + 3]) + b'\xff' for i in range(0, stride, 3)))
        prev = line
    return width, height, rows

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

width, height, rows = read_png(sys.argv[1])
raw = b''.join(b'\x00' + row for row in rows)
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))
open(sys.argv[2], 'wb').write(png)
print(f'{sys.argv[2]}: {width}x{height}')
PY
