#!/usr/bin/env python3
"""Writes the seed corpus of osc_reply_fuzzer: one reply per address, every argument
type, and nested bundles."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "osc_reply")


def text(value):
    raw = value.encode() + b"\0"
    return raw + b"\0" * (-len(raw) % 4)


def message(address, *arguments):
    tags, body = ",", b""
    for kind, value in arguments:
        tags += kind
        if kind == "i":
            body += struct.pack(">i", value)
        elif kind == "f":
            body += struct.pack(">f", value)
        elif kind == "s":
            body += text(value)
        elif kind == "b":
            body += struct.pack(">i", len(value)) + value + b"\0" * (-len(value) % 4)
        elif kind == "r":
            body += struct.pack(">I", value)
    return text(address) + text(tags) + body


def bundle(*elements):
    return text("#bundle") + struct.pack(">Q", 1) + b"".join(struct.pack(">i", len(e)) + e for e in elements)


def i(v): return ("i", v)
def f(v): return ("f", v)
def s(v): return ("s", v)


timecode = [i(1), i(2), i(3), i(4)]
entry = [s("Intro"), f(0.5), i(0), i(1), f(90.0), i(8), i(2)] + timecode
player = [f(1.5), i(1), i(0), i(1), f(1.0), i(0), i(1), i(2), i(16), f(25.0), i(1)] + timecode + entry
source = [f(1.0), f(2.0), f(0.5), f(1.0), f(0.0), f(0.0), s("Voice"), i(3)]
scene = [f(1.0)] * 3 + [f(0.0)] * 6 + [i(2), i(2)] + source + source

seeds = {
    "player_state": message("/orvn/player_state", *player),
    "scene": message("/orvn/scene", *scene),
    "preset_list": message("/orvn/preset_list", s("Hall"), s("Hall"), s("Club")),
    "master_gain": message("/orvn/master_gain", f(0.8)),
    "master_muted": message("/orvn/master_muted", i(1)),
    "pong": message("/orvn/pong", i(12345)),
    "every_tag": message("/orvn/x", i(-1), f(2.5), s("text"), ("b", b"\x01\x02\x03"), ("r", 0x11223344)),
    "nested_bundles": bundle(bundle(message("/orvn/master_gain", f(0.5))), message("/orvn/pong", i(1))),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as out:
        out.write(data)
