#!/usr/bin/env python3
"""Writes the colour-accuracy reference set sRGB_Patches.txt.

The L*a*b* values (D50) are computed, not typed: each patch is an 8-bit sRGB
colour taken through the sRGB transfer function (IEC 61966-2-1), the matrix
from the sRGB primaries and D65 white, Bradford adaptation to D50 (0.9642, 1,
0.8249) and the CIE L*a*b* formulas. Run it from this folder.
"""

PATCHES = [
    ("White", (255, 255, 255)), ("Grey_80", (204, 204, 204)), ("Grey_60", (153, 153, 153)),
    ("Grey_40", (102, 102, 102)), ("Grey_20", (51, 51, 51)), ("Red", (255, 0, 0)),
    ("Green", (0, 255, 0)), ("Blue", (0, 0, 255)), ("Cyan", (0, 255, 255)),
    ("Magenta", (255, 0, 255)), ("Yellow", (255, 255, 0)), ("Orange", (230, 126, 34)),
    ("Sky", (93, 155, 215)), ("Skin_Light", (232, 190, 160)), ("Skin_Dark", (141, 85, 60)),
    ("Foliage", (85, 110, 60)), ("Purple", (110, 60, 150)), ("Teal", (40, 140, 140)),
]


def inverse3(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def mul(m, v):
    return [sum(m[r][k] * v[k] for k in range(3)) for r in range(3)]


def matmul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def xyz_of(x, y):
    return [x / y, 1.0, (1 - x - y) / y]


def rgb_to_xyz():
    prim = [xyz_of(0.64, 0.33), xyz_of(0.30, 0.60), xyz_of(0.15, 0.06)]
    p = [[prim[c][r] for c in range(3)] for r in range(3)]
    s = mul(inverse3(p), xyz_of(0.3127, 0.3290))
    return [[p[r][c] * s[c] for c in range(3)] for r in range(3)], xyz_of(0.3127, 0.3290)


def bradford(src, dst):
    b = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]
    cs, cd = mul(b, src), mul(b, dst)
    d = [[cd[0] / cs[0], 0, 0], [0, cd[1] / cs[1], 0], [0, 0, cd[2] / cs[2]]]
    return matmul(inverse3(b), matmul(d, b))


def lab(xyz, white):
    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = (f(xyz[i] / white[i]) for i in range(3))
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def linear(v):
    c = v / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def main():
    m, d65 = rgb_to_xyz()
    d50 = [0.9642, 1.0, 0.8249]
    adapt = bradford(d65, d50)
    with open("sRGB_Patches.txt", "w", newline="\n") as out:
        for name, rgb in PATCHES:
            L, a, b = lab(mul(adapt, mul(m, [linear(v) for v in rgb])), d50)
            out.write("%s\t%.2f\t%.2f\t%.2f\n" % (name, round(L, 2) + 0.0, round(a, 2) + 0.0, round(b, 2) + 0.0))


if __name__ == "__main__":
    main()
