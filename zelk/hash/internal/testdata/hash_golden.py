#!/usr/bin/env python3
"""Golden values of the mixing hash's contiguous combine, computed apart
from the C++ code: a Python CityHash (checked here against the published
CityHash v1.1 values) and the combining steps written from their
description.  Reads the CityHash vectors beside this script and writes
hash_golden.inc next to it, or to OUTPUT (CI regenerates the file there and
compares it with the committed one):

    python3 hash_golden.py [OUTPUT]
"""
import os
import sys

M64 = (1 << 64) - 1
M32 = (1 << 32) - 1
K0, K1, K2 = 0xc3a5c85c97cb3127, 0xb492b66fbe98f273, 0x9ae16a3b2f90404f
C1, C2 = 0xcc9e2d51, 0x1b873593


def f32(s, i):
    return int.from_bytes(s[i:i + 4], "little")


def f64(s, i):
    return int.from_bytes(s[i:i + 8], "little")


def rot32(v, r):
    return v if r == 0 else ((v >> r) | (v << (32 - r))) & M32


def rot64(v, r):
    return v if r == 0 else ((v >> r) | (v << (64 - r))) & M64


def bswap32(v):
    return int.from_bytes(v.to_bytes(4, "little"), "big")


def bswap64(v):
    return int.from_bytes(v.to_bytes(8, "little"), "big")


def fmix(h):
    h ^= h >> 16
    h = (h * 0x85ebca6b) & M32
    h ^= h >> 13
    h = (h * 0xc2b2ae35) & M32
    return h ^ (h >> 16)


def mur(a, h):
    a = (a * C1) & M32
    a = rot32(a, 17)
    a = (a * C2) & M32
    h ^= a
    h = rot32(h, 19)
    return (h * 5 + 0xe6546b64) & M32


def city32(s):
    n = len(s)
    if n <= 4:
        b, c = 0, 9
        for byte in s:
            v = byte - 256 if byte >= 128 else byte  # signed char
            b = (b * C1 + v) & M32
            c ^= b
        return fmix(mur(b, mur(n, c)))
    if n <= 12:
        a, b, c = n, n * 5, 9
        d = b
        a = (a + f32(s, 0)) & M32
        b = (b + f32(s, n - 4)) & M32
        c = (c + f32(s, (n >> 1) & 4)) & M32
        return fmix(mur(c, mur(b, mur(a, d))))
    if n <= 24:
        a = f32(s, (n >> 1) - 4)
        b = f32(s, 4)
        c = f32(s, n - 8)
        d = f32(s, n >> 1)
        e = f32(s, 0)
        f = f32(s, n - 4)
        return fmix(mur(f, mur(e, mur(d, mur(c, mur(b, mur(a, n)))))))
    h = n
    g = (C1 * n) & M32
    f = g
    def m(x):
        return (rot32((x * C1) & M32, 17) * C2) & M32
    a0, a1, a2, a3, a4 = m(f32(s, n - 4)), m(f32(s, n - 8)), m(f32(s, n - 16)), m(f32(s, n - 12)), m(f32(s, n - 20))
    def step(x, a, r=19):
        x ^= a
        x = rot32(x, r)
        return (x * 5 + 0xe6546b64) & M32
    h = step(h, a0); h = step(h, a2)
    g = step(g, a1); g = step(g, a3)
    f = (f + a4) & M32
    f = rot32(f, 19)
    f = (f * 5 + 0xe6546b64) & M32
    pos = 0
    for _ in range((n - 1) // 20):
        a0 = m(f32(s, pos))
        a1 = f32(s, pos + 4)
        a2 = m(f32(s, pos + 8))
        a3 = m(f32(s, pos + 12))
        a4 = f32(s, pos + 16)
        h = step(h, a0, 18)
        f = (f + a1) & M32
        f = rot32(f, 19)
        f = (f * C1) & M32
        g = (g + a2) & M32
        g = rot32(g, 18)
        g = (g * 5 + 0xe6546b64) & M32
        h = step(h, (a3 + a1) & M32)
        g ^= a4
        g = (bswap32(g) * 5) & M32
        h = (h + a4 * 5) & M32
        h = bswap32(h)
        f = (f + a0) & M32
        f, g, h = g, h, f
        pos += 20
    g = (rot32(g, 11) * C1) & M32
    g = (rot32(g, 17) * C1) & M32
    f = (rot32(f, 11) * C1) & M32
    f = (rot32(f, 17) * C1) & M32
    h = rot32((h + g) & M32, 19)
    h = (h * 5 + 0xe6546b64) & M32
    h = (rot32(h, 17) * C1) & M32
    h = rot32((h + f) & M32, 19)
    h = (h * 5 + 0xe6546b64) & M32
    return (rot32(h, 17) * C1) & M32


def shift_mix(v):
    return v ^ (v >> 47)


def hash16(u, v, mul=0x9ddfea08eb382d69):
    a = ((u ^ v) * mul) & M64
    a ^= a >> 47
    b = ((v ^ a) * mul) & M64
    b ^= b >> 47
    return (b * mul) & M64


def weak32(w, x, y, z, a, b):
    a = (a + w) & M64
    b = rot64((b + a + z) & M64, 21)
    c = a
    a = (a + x + y) & M64
    b = (b + rot64(a, 44)) & M64
    return (a + z) & M64, (b + c) & M64


def weak32s(s, i, a, b):
    return weak32(f64(s, i), f64(s, i + 8), f64(s, i + 16), f64(s, i + 24), a, b)


def city64(s):
    n = len(s)
    if n <= 16:
        if n >= 8:
            mul = (K2 + n * 2) & M64
            a = (f64(s, 0) + K2) & M64
            b = f64(s, n - 8)
            c = (rot64(b, 37) * mul + a) & M64
            d = ((rot64(a, 25) + b) * mul) & M64
            return hash16(c, d, mul)
        if n >= 4:
            mul = (K2 + n * 2) & M64
            return hash16((n + (f32(s, 0) << 3)) & M64, f32(s, n - 4), mul)
        if n > 0:
            y = s[0] + (s[n >> 1] << 8)
            z = n + (s[n - 1] << 2)
            return (shift_mix(((y * K2) ^ (z * K0)) & M64) * K2) & M64
        return K2
    if n <= 32:
        mul = (K2 + n * 2) & M64
        a = (f64(s, 0) * K1) & M64
        b = f64(s, 8)
        c = (f64(s, n - 8) * mul) & M64
        d = (f64(s, n - 16) * K2) & M64
        return hash16((rot64((a + b) & M64, 43) + rot64(c, 30) + d) & M64,
                      (a + rot64((b + K2) & M64, 18) + c) & M64, mul)
    if n <= 64:
        mul = (K2 + n * 2) & M64
        a = (f64(s, 0) * K2) & M64
        b = f64(s, 8)
        c = f64(s, n - 24)
        d = f64(s, n - 32)
        e = (f64(s, 16) * K2) & M64
        f = (f64(s, 24) * 9) & M64
        g = f64(s, n - 8)
        h = (f64(s, n - 16) * mul) & M64
        u = (rot64((a + g) & M64, 43) + (rot64(b, 30) + c) * 9) & M64
        v = ((((a + g) & M64) ^ d) + f + 1) & M64
        w = (bswap64(((u + v) * mul) & M64) + h) & M64
        x = (rot64((e + f) & M64, 42) + c) & M64
        y = ((bswap64(((v + w) * mul) & M64) + g) * mul) & M64
        z = (e + f + c) & M64
        a = (bswap64(((x + z) * mul + y) & M64) + b) & M64
        b = (shift_mix(((z + a) * mul + d + h) & M64) * mul) & M64
        return (b + x) & M64
    x = f64(s, n - 40)
    y = (f64(s, n - 16) + f64(s, n - 56)) & M64
    z = hash16((f64(s, n - 48) + n) & M64, f64(s, n - 24))
    v = weak32s(s, n - 64, n, z)
    w = weak32s(s, n - 32, (y + K1) & M64, x)
    x = (x * K1 + f64(s, 0)) & M64
    pos = 0
    for _ in range((n - 1) // 64):
        x = (rot64((x + y + v[0] + f64(s, pos + 8)) & M64, 37) * K1) & M64
        y = (rot64((y + v[1] + f64(s, pos + 48)) & M64, 42) * K1) & M64
        x ^= w[1]
        y = (y + v[0] + f64(s, pos + 40)) & M64
        z = (rot64((z + w[0]) & M64, 33) * K1) & M64
        v = weak32s(s, pos, (v[1] * K1) & M64, (x + w[0]) & M64)
        w = weak32s(s, pos + 32, (z + w[1]) & M64, (y + f64(s, pos + 16)) & M64)
        z, x = x, z
        pos += 64
    return hash16((hash16(v[0], w[0]) + shift_mix(y) * K1 + z) & M64,
                  (hash16(v[1], w[1]) + x) & M64)


def city64_seeds(s, seed0, seed1):
    return hash16((city64(s) - seed0) & M64, seed1)


def city64_seed(s, seed):
    return city64_seeds(s, K2, seed)


# ---- the mixing hash ---------------------------------------------------------

MUL = 0x79d5f9e0de1e8cf5
RANDOM = b"".join(w.to_bytes(8, "little") for w in (
    0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0,
    0x082efa98ec4e6c89, 0x452821e638d01377))


def fold_mul(a, b):
    p = a * b
    return (p >> 64) ^ (p & M64)


def small(state, s):
    n = len(s)
    if n >= 4:
        v = (f32(s, 0) << 32) | f32(s, n - 4)
    elif n > 0:
        v = (s[0] << 16) | (s[n // 2] << 8) | s[n - 1]
    else:
        v = 0x57
    return fold_mul(state ^ v ^ f64(RANDOM, n), MUL)


def combine4(state, s):
    if len(s) <= 8:
        return small(state, s)
    while len(s) >= 1024:
        state = fold_mul(((state + 1024) & M64) ^ city32(s[:1024]), MUL)
        s = s[1024:]
    if not s:
        return state
    if len(s) <= 8:
        return small(state, s)
    return fold_mul(((state + len(s)) & M64) ^ city32(s), MUL)


def combine8(state, s):
    n = len(s)
    if n <= 8:
        return small(state, s)
    if n <= 16:
        r = f64(RANDOM, n)
        return fold_mul(f64(s, 0) ^ r ^ state, f64(s, n - 8) ^ MUL)
    if n <= 32:
        r = f64(RANDOM, n)
        m1 = fold_mul(f64(s, n - 8) ^ state ^ r, f64(s, n - 16) ^ 0x082efa98ec4e6c89)
        m2 = fold_mul(f64(s, 8) ^ state ^ r, f64(s, 0) ^ 0x13198a2e03707344)
        return m1 ^ m2
    if n <= 1024:
        return city64_seed(s, state)
    while len(s) >= 1024:
        state = city64_seed(s[:1024], state)
        s = s[1024:]
    return combine8(state, s) if s else state


def self_check(vectors):
    a, b, k = 9, 777, K0
    data = bytearray(1 << 20)
    for i in range(len(data)):
        a = (a + b) & M64
        b = (b + a) & M64
        a = ((a ^ (a >> 41)) * k) & M64
        b = (((b ^ (b >> 41)) * k) + i) & M64
        data[i] = (b >> 37) & 0xff
    rows = 0
    for line in open(vectors):
        if line.startswith("#") or not line.strip():
            continue
        row, off, n, h64, h64s, h64ss, h32 = line.split()
        s = bytes(data[int(off):int(off) + int(n)])
        if int(n) > 5000 and rows > 0:
            continue  # the 1 MiB row is slow in Python
        assert city64(s) == int(h64, 16), row
        assert city64_seed(s, 1234567) == int(h64s, 16), row
        assert city64_seeds(s, 1234567, K0) == int(h64ss, 16), row
        assert city32(s) == int(h32, 16), row
        rows += 1
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    vectors = os.path.join(here, "cityhash-v1.1-vectors.tsv")
    if not os.path.exists(vectors):
        sys.exit("cannot open the vector file " + vectors)
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "hash_golden.inc")
    rows = self_check(vectors)
    lengths = list(range(0, 34)) + [63, 64, 65, 100, 1023, 1024, 1025, 1033, 2048, 2049, 3000]
    buf = bytes((i * 131 + 7) & 0xff for i in range(4096))
    out = ["// Generated by hash_golden.py from an independent Python model; do not edit.",
           "// {offset, length, starting state, width-4 result, width-8 result}; the",
           "// input is bytes (i * 131 + 7) & 0xff starting at offset."]
    for offset in (0, 1, 3):
        for state in (0x0123456789abcdef, 0xffffffffffff8000):
            for n in lengths:
                s = buf[offset:offset + n]
                out.append("{%d, %d, 0x%016xull, 0x%016xull, 0x%016xull}," % (
                    offset, n, state, combine4(state, s), combine8(state, s)))
    with open(output, "w") as f:
        f.write("\n".join(out) + "\n")
    print("checked %d CityHash rows; wrote %d golden values" % (rows, len(out) - 3))


if __name__ == "__main__":
    main()
