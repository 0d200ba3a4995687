#!/usr/bin/env python3
"""Writes the seed corpus of osc_server_fuzzer: one request or command per address of
the server, some malformed ones, and nested bundles."""
from osc_encoding import bundle, f, i, message, s, write_corpus


seeds = {
    "preset": message("/orvn/preset", s("Live")),
    "preset_escaping": message("/orvn/preset", s("../x")),
    "master_gain": message("/orvn/master/gain", f(0.5)),
    "master_gain_nan": message("/orvn/master/gain", f(float("nan"))),
    "master_muted": message("/orvn/master/muted", i(1)),
    "global_transform": message("/orvn/global_transform", *[f(v) for v in (1, 1, 1, 0, 90, 0, 1, 2, 3)]),
    "global_transform_infinite": message("/orvn/global_transform", *[f(float("inf"))] * 9),
    "reference_point": message("/orvn/reference_point", f(1), f(2), f(3)),
    "osc_source_count": message("/orvn/osc_source_count", i(300)),
    "get_player_state": message("/orvn/get_player_state"),
    "get_scene": message("/orvn/get_scene"),
    "get_preset_list": message("/orvn/get_preset_list"),
    "get_master_gain": message("/orvn/get_master_gain"),
    "get_master_muted": message("/orvn/get_master_muted"),
    "ping": message("/orvn/ping", i(12345)),
    "player_play": message("/orvn/player/play"),
    "player_pause": message("/orvn/player/pause"),
    "player_stop": message("/orvn/player/stop"),
    "player_next_track": message("/orvn/player/next_track"),
    "player_previous_track": message("/orvn/player/previous_track"),
    "player_track": message("/orvn/player/track", i(2)),
    "player_scrub_start": message("/orvn/player/scrub_start"),
    "player_seek": message("/orvn/player/seek", f(-12.5)),
    "player_scrub_end": message("/orvn/player/scrub_end"),
    "player_random": message("/orvn/player/random", i(1)),
    "player_repeat": message("/orvn/player/repeat", i(1)),
    "player_ltc_sync": message("/orvn/player/ltc_sync", i(1)),
    "player_ltc_channel": message("/orvn/player/ltc_sync/channel", i(17)),
    "player_wildcard": message("/orvn/player/*", i(1)),
    "source_count": message("/orvn/source/count", i(3)),
    "source_count_huge": message("/orvn/source/count", i(2**31 - 1)),
    "source_name": message("/orvn/source/name", i(1), s("Voice")),
    "source_colour": message("/orvn/source/colour", i(1), f(0.2), f(0.4), f(1.0)),
    "source_colour_nan": message("/orvn/source/colour", i(1), f(float("nan")), f(0), f(0)),
    "source_gain": message("/orvn/source/gain", i(1), f(0.5)),
    "source_gain_infinite": message("/orvn/source/gain", i(2), f(float("inf"))),
    "source_lfe": message("/orvn/source/lfe", i(2), f(0.25)),
    "source_volume_attenuation": message("/orvn/source/volume_attenuation", i(3), f(0.1)),
    "source_presence_attenuation": message("/orvn/source/presence_attenuation", i(3), f(0.3)),
    "source_position": message("/orvn/source/position", i(1), f(0.5), f(0.25), f(0.1), i(6), f(1), f(0), f(0)),
    "source_position_nan": message("/orvn/source/position", i(2), f(float("nan")), f(0), f(0)),
    "source_position_bad_group": message("/orvn/source/position", i(1), f(0), f(0), f(0), i(2), f(0), f(0), i(5)),
    "source_wildcard": bundle(message("/orvn/source/count", i(2)), message("/orvn/source/*", i(1), f(0.5))),
    # A pattern of many stars, each of which the matcher may try at every position.
    "volume_attenuation_stars": message("/orvn/source/volume_a" + "*" * 64 + "Bttenuation", i(1), f(0.5)),
    "nested_bundles": bundle(bundle(message("/orvn/master/gain", f(0.5))), message("/orvn/ping", i(1))),
}

write_corpus("osc_server", seeds)
