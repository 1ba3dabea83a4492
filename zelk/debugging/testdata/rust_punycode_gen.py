#!/usr/bin/env python3
"""Random Unicode strings and their Punycode from Python's own codec, in the
form Rust symbols use ("_" instead of "-" before the deltas).

Each output line is: <punycode> TAB <UTF-8 of the string in hex>.
Usage: rust_punycode_gen.py [COUNT [SEED]] > rust_punycode_oracle.txt
"""
import random
import sys

ASCII = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"
# Ranges of scalar values to draw from: Latin, Greek and Cyrillic, CJK,
# the rest of the BMP and the supplementary planes (emoji and beyond).
RANGES = [(0x80, 0x7FF), (0x370, 0x4FF), (0x4E00, 0x9FFF),
          (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF),
          (0x1F300, 0x1FAFF)]


def random_string(rng):
    length = rng.choice([1, 2, 3, rng.randint(1, 16), rng.randint(1, 256), 256])
    ascii_share = rng.choice([0.0, 0.2, 0.5, 0.9])
    ranges = rng.sample(RANGES, rng.randint(1, 3))
    chars = []
    for _ in range(length):
        if rng.random() < ascii_share:
            chars.append(rng.choice(ASCII))
        else:
            lo, hi = rng.choice(ranges)
            chars.append(chr(rng.randint(lo, hi)))
    return "".join(chars)


def rust_punycode(text):
    encoded = text.encode("punycode").decode("ascii")
    # The basic characters come first; a "-" after them (never inside them:
    # ASCII above has none) separates the deltas.
    if "-" in encoded:
        head, _, tail = encoded.rpartition("-")
        encoded = head + "_" + tail
    return encoded


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 2025)
    out = sys.stdout
    for _ in range(count):
        text = random_string(rng)
        out.write("%s\t%s\n" % (rust_punycode(text), text.encode("utf-8").hex()))


if __name__ == "__main__":
    main()
