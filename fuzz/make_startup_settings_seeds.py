#!/usr/bin/env python3
"""Writes the seed corpus of startup_settings_fuzzer: settings files as the program stores them."""
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "startup_settings")
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def memory_block_text(data):
    """The byte count, ".", then six bits per character, least significant bit first."""
    bits = "".join(format(byte, "08b")[::-1] for byte in data)
    chars = []
    for start in range(0, len(bits), 6):
        group = bits[start:start + 6].ljust(6, "0")
        chars.append(ALPHABET[int(group[::-1], 2)])
    return f"{len(data)}." + "".join(chars)


def content(pairs):
    body = struct.pack("<i", len(pairs))
    for key, value in pairs:
        body += key.encode() + b"\0" + value.encode() + b"\0"
    return body


def compressed(pairs): return b"CPRP" + zlib.compress(content(pairs), 9)
def plain(pairs): return b"PROP" + content(pairs)


DEVICE = ('<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" '
          'audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>')
# An empty speaker setup (a lone field stop) and one cut short inside a field.
EMPTY_SETUP = memory_block_text(b"\x00")
CUT_SETUP = memory_block_text(b"\x0f\x00\x01\x0c\x00\x00\x00\x05")

seeds = {
    "whole": compressed([("processor_state", EMPTY_SETUP), ("saved_device_state", DEVICE),
                         ("main_window_bounds", "120 90 1050 850"), ("masterGain", "0.5"),
                         ("masterMute", "1"), ("presetName", "Show {cpu}")]),
    # Uncompressed, so that mutations reach the values rather than break the zlib stream.
    "whole_plain": plain([("processor_state", EMPTY_SETUP), ("saved_device_state", DEVICE),
                          ("main_window_bounds", "120 90 1050 850"), ("presetName", "Show {cpu}")]),
    "damaged_values": compressed([("processor_state", CUT_SETUP), ("saved_device_state", "<DEVICESETUP"),
                                  ("main_window_bounds", "10 10 1 1"), ("masterGain", "loud")]),
    "odd_values": plain([("processor_state", "12.garbage"), ("saved_device_state", "<OTHER/>"),
                         ("main_window_bounds", "-999999999 -999999999 999999999 999999999"),
                         ("masterMute", "")]),
    "scene_values": plain([("globalTransform", "2;2;2;0;90;0;0;0;1"), ("osc_count", "5"),
                           ("scenePresetName", "DEFAULT")]),
    "scene_odd_values": plain([("globalTransform", "1;nan;1e999;-inf;0;0;0;0;0;"), ("osc_count", "-3"),
                               ("scenePresetName", "../x")]),
    # Exponents that overflow an int, which the framework's number reader must never see.
    "long_exponents": plain([("masterGain", "1e" + "2" * 40), ("globalTransform", "1e-4294967297;1;1;0;0;0;0;0;0")]),
    # A byte count far beyond what follows it (and beyond any size a block can have).
    "huge_state_size": plain([("processor_state", "18446744073709551615.AAAA")]),
    "empty": compressed([]),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
