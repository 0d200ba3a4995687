#!/usr/bin/env python3
"""Writes the seed corpus of plugin_client_frame_fuzzer: a piece-size byte, then frames as the renderer sends them."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "plugin_client_frame")


def i16(v): return struct.pack(">h", v)
def i32(v): return struct.pack(">i", v)
def field(kind, ident): return bytes([kind]) + i16(ident)
def string(text): return i32(len(text)) + text
def double(v): return struct.pack(">d", v)

STOP = b"\x00"


def call(name, arguments):
    return b"\x80\x01\x00\x04" + string(name) + i32(0) + arguments + STOP


def frame(body): return i32(len(body)) + body


def position(x, y, z):
    return field(4, 1) + double(x) + field(4, 2) + double(y) + field(4, 3) + double(z) + STOP


def source(name, channel):
    return field(11, 1) + string(name) + field(12, 2) + position(0.5, 0, -0.5) + field(8, 3) + i32(channel) + STOP


seeds = {
    "claim_answer": frame(call(b"post_error", field(11, 1) + string(b"Channel claimed")))
    + frame(call(b"post_set_source_channel_result", field(8, 1) + i32(1))),
    "source_states": frame(call(b"post_source_states",
                                field(15, 1) + bytes([12]) + i32(2) + source(b"a", 0) + source(b"b", 1))),
    "drag": frame(call(b"drag_begin", field(8, 1) + i32(2)))
    + frame(call(b"source_dragged", field(8, 1) + i32(2) + field(12, 2) + position(0.1, 0.2, 0.3)))
    + frame(call(b"drag_end", field(8, 1) + i32(2))),
    "diff": frame(call(b"apply_source_diff", field(12, 1) + field(6, 5) + i16(100) + field(6, 9) + i16(3) + STOP)),
    "unknown_method": frame(call(b"nope", b"")),
    "zero_length": i32(0),
    "huge_length": i32(16384001),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    for piece in (0, 6):
        with open(os.path.join(here, f"{name}_{piece + 1}"), "wb") as f:
            f.write(bytes([piece]) + data)
