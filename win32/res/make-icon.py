#!/usr/bin/env python3
"""Draws the program's icon, a glossy red ball like the overlay's button, at 16, 32 and 48 pixels.

Writes velto.ico (32-bit images with alpha) next to this script. Run it again after a change;
the build uses the written file.
"""
import math
import os
import struct

SIZES = (16, 32, 48)
SUPERSAMPLE = 4  # samples per pixel side, for smooth edges


def shade(nx, ny, nz):
    """Colour (r, g, b) of the ball's surface with normal (nx, ny, nz), lit from the top left."""
    lx, ly, lz = -0.45, -0.55, 0.70
    norm = math.sqrt(lx * lx + ly * ly + lz * lz)
    lx, ly, lz = lx / norm, ly / norm, lz / norm
    diffuse = max(0.0, nx * lx + ny * ly + nz * lz)
    # Reflection of the light about the normal, seen from the front.
    rz = 2 * (nx * lx + ny * ly + nz * lz) * nz - lz
    specular = max(0.0, rz) ** 24
    base = (0.80, 0.06, 0.05)
    ambient = 0.28
    rgb = [min(1.0, c * (ambient + 0.85 * diffuse) + specular * 0.95) for c in base]
    return rgb


def render(size):
    """Rows from the top of (b, g, r, a) bytes."""
    radius = size * 0.46
    cx = cy = size / 2.0
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    px = (x + (sx + 0.5) / SUPERSAMPLE - cx) / radius
                    py = (y + (sy + 0.5) / SUPERSAMPLE - cy) / radius
                    d2 = px * px + py * py
                    if d2 > 1.0:
                        continue
                    covered += 1
                    r, g, b = shade(px, py, math.sqrt(1.0 - d2))
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
            if covered == 0:
                row += bytes(4)
                continue
            alpha = covered / (SUPERSAMPLE * SUPERSAMPLE)
            r, g, b = (min(255, round(255 * c / covered)) for c in acc)
            row += bytes((b, g, r, round(255 * alpha)))
        rows.append(bytes(row))
    return rows


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, XOR bitmap bottom-up, AND mask bottom-up."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def main():
    images = [icon_image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "velto.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
