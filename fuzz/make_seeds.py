#!/usr/bin/env python3
"""Writes the seed corpus of link_frame_fuzzer: records of a session byte and a frame."""
import math
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "link_frame")


def i16(v): return struct.pack(">h", v)
def i32(v): return struct.pack(">i", v)
def field(kind, ident): return bytes([kind]) + i16(ident)
def string(text): return i32(len(text)) + text
def double(v): return struct.pack(">d", v)

STOP = b"\x00"


def position(x, y, z):
    return field(4, 1) + double(x) + field(4, 2) + double(y) + field(4, 3) + double(z) + STOP


def diff(index, channel=None, name=None, gain=None, full_position=None):
    body = b""
    if name is not None:
        body += field(11, 1) + string(name)
    if channel is not None:
        body += field(6, 3) + i16(channel)
    if gain is not None:
        body += field(6, 5) + i16(gain)
    body += field(6, 9) + i16(index)
    if full_position is not None:
        body += field(12, 11) + full_position
    return body + STOP


def call(name, arguments):
    return b"\x80\x01\x00\x04" + string(name) + i32(0) + arguments + STOP


def apply(d): return call(b"apply_source_diff", field(12, 1) + d)
def subscribe(on): return call(b"set_source_subscribe_to_scene_updates", field(2, 1) + bytes([on]))
def drag(name, channel, pos=None):
    arguments = field(8, 1) + i32(channel)
    if pos is not None:
        arguments += field(12, 2) + pos
    return call(name, arguments)


def record(peer, body): return bytes([peer]) + struct.pack(">I", len(body)) + body


seeds = {
    "claim_move_and_forward": [
        (0, apply(diff(3, channel=3, name=b"Vox"))), (1, apply(diff(5, channel=5))),
        (0, apply(diff(3, gain=1234))), (1, subscribe(0)), (2, drag(b"drag_begin", 3)),
        (2, drag(b"source_dragged", 3, position(0.5, 0.0, -0.5))), (2, drag(b"drag_end", 3)),
        (0, apply(diff(3, channel=7)))],
    "conflicting_claims": [
        (0, apply(diff(2, channel=2))), (1, apply(diff(2, channel=2))), (1, apply(diff(0, channel=300))),
        (2, apply(diff(0, channel=-4)))],
    "unknown_method": [(0, call(b"nope", b""))],
    "non_finite_position": [
        (0, apply(diff(1, channel=1))), (0, apply(diff(1, full_position=position(math.nan, math.inf, 0.0))))],
}

os.makedirs(here, exist_ok=True)
for name, records in seeds.items():
    with open(os.path.join(here, name), "wb") as out:
        out.write(b"".join(record(peer, body) for peer, body in records))
with open(os.path.join(here, "zero_length_frame"), "wb") as out:
    out.write(b"\x00" + struct.pack(">I", 0) + record(1, apply(diff(4, channel=4))))
with open(os.path.join(here, "huge_length"), "wb") as out:
    out.write(b"\x01\xff\xff\xff\xff")
with open(os.path.join(here, "truncated_frame"), "wb") as out:
    out.write(record(0, apply(diff(3, channel=3)))[:20])
