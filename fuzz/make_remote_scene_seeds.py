#!/usr/bin/env python3
"""Writes the seed corpus of remote_scene_fuzzer: scenes of one, sixteen, 256 and 1400
sources (as many as one datagram holds), numbers that are not finite, channels outside 1..256, and a bundle in which the
list grows and shrinks."""
from osc_encoding import bundle, f, i, message, s, write_corpus

nan, inf = float("nan"), float("inf")


def scene(sources, transform=None, osc_count=4):
    head = transform or ([f(1.0)] * 3 + [f(0.0)] * 6)
    body = []
    for x, y, z, name, channel in sources:
        body += [f(x), f(y), f(z), f(1.0), f(0.5), f(0.0), s(name), i(channel)]
    return message("/orvn/scene", *head, i(osc_count), i(len(sources)), *body)


def ring(count, shift=0, name="v%d"):
    return [((k % 7) / 7.0, (k % 5) / 5.0, (k % 3) / 3.0, name.replace("%d", str(k)), k + 1 + shift) for k in range(count)]


seeds = {
    "one": scene(ring(1)),
    "sixteen": scene(ring(16)),
    "many": scene(ring(256)),
    "most": scene(ring(1400, name="a")),
    "not_finite": scene([(nan, 0.5, inf, "nan", 2), (0.1, -inf, 0.2, "inf", 3)],
                        [f(nan), f(2.0), f(0.0)] + [f(inf)] * 3 + [f(0.0), f(nan), f(1.0)]),
    "odd_channels": scene([(0.1, 0.1, 0.1, "zero", 0), (0.2, 0.2, 0.2, "big", 257), (0.3, 0.3, 0.3, "low", -2147483648)]),
    "grow_shrink": bundle(message("/orvn/scene", *([f(1.0)] * 3 + [f(0.0)] * 6), i(0), i(0)),
                          scene(ring(300)), scene(ring(2, 1)), scene(ring(64))),
}

write_corpus("remote_scene", seeds)
