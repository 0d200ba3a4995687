#!/usr/bin/env python3
"""Writes the seed corpus of scene_preset_fuzzer: scene preset files, good and bad."""
import math
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "scene_preset")


def i16(v): return struct.pack(">h", v)
def i32(v): return struct.pack(">i", v)
def field(kind, ident): return bytes([kind]) + i16(ident)
def double(v): return struct.pack(">d", v)

STOP = b"\x00"
DOUBLE, I32, STRING, STRUCT, LIST = 4, 8, 11, 12, 15


def position(x, y, z):
    return field(DOUBLE, 1) + double(x) + field(DOUBLE, 2) + double(y) + field(DOUBLE, 3) + double(z) + STOP


def colour(r, g, b):
    return field(DOUBLE, 1) + double(r) + field(DOUBLE, 2) + double(g) + field(DOUBLE, 3) + double(b) + STOP


def source(name, channel, x=0.0, y=0.5, z=0.0, gain=1.0, red=1.0):
    body = field(STRING, 1) + i32(len(name)) + name
    body += field(STRUCT, 2) + position(x, y, z)
    body += field(I32, 3) + i32(channel)
    body += field(STRUCT, 4) + colour(red, 0.5, 0.25)
    body += field(DOUBLE, 5) + double(gain)
    body += field(DOUBLE, 6) + double(0.0)
    body += field(DOUBLE, 7) + double(0.0)
    body += field(DOUBLE, 8) + double(0.0)
    body += field(I32, 10) + i32(-1)
    return body + STOP


def preset(sources):
    return field(LIST, 1) + bytes([STRUCT]) + i32(len(sources)) + b"".join(sources) + STOP


seeds = {
    "empty": preset([]),
    "five": preset([source(b"S%d" % c, c, x=0.1 * c) for c in range(5)]),
    "checks": preset([source(b"a", 0), source(b"high", 256), source(b"twice", 0),
                      source(b"nan", 3, gain=math.nan), source(b"inf", 4, x=math.inf),
                      source(b"colour", 5, red=-math.inf), source(b"b", 2)]),
    "truncated": preset([source(b"S0", 0)])[:-9],
    "huge_count": field(LIST, 1) + bytes([STRUCT]) + i32(0x7fffffff) + STOP,
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
