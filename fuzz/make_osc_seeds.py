#!/usr/bin/env python3
"""Writes the seed corpus of osc_reply_fuzzer: one reply per address, every argument
type, and nested bundles."""
from osc_encoding import bundle, f, i, message, s, write_corpus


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

write_corpus("osc_reply", seeds)
