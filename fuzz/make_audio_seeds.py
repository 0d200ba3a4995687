#!/usr/bin/env python3
"""Writes the seed corpora of the audio file fuzz targets (wav_file, rf64_file, both read by
wav_file_fuzzer, and aiff_file): small playable files of each kind and the crafted headers that
once ended the program."""
import math
import os
import struct

corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(folder, name, data):
    path = os.path.join(corpus, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def fmt_chunk(channels, rate, bits, tag=1, block_align=None):
    align = channels * bits // 8 if block_align is None else block_align
    return b"fmt " + struct.pack("<IHHIIHH", 16, tag, channels & 0xFFFF, rate, rate * align & 0xFFFFFFFF, align, bits)


def extensible_fmt(channels, rate, bits):
    align = channels * bits // 8
    guid = struct.pack("<IHH", 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    body = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * align, align, bits, 22, bits, 3) + guid
    return b"fmt " + struct.pack("<I", len(body)) + body


def wav(fmt, sound):
    body = b"WAVE" + fmt + b"data" + struct.pack("<I", len(sound)) + sound
    return b"RIFF" + struct.pack("<I", len(body)) + body


def rf64(fmt, sound, declared_frames):
    ds64 = b"ds64" + struct.pack("<IQQQI", 28, 0, len(sound), declared_frames, 0)
    body = b"WAVE" + ds64 + fmt + b"data" + struct.pack("<I", 0xFFFFFFFF) + sound
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body


def extended(rate):
    exponent = 16383 + int(math.log2(rate))
    mantissa = int(rate) << (63 - int(math.log2(rate)))
    return struct.pack(">HQ", exponent, mantissa)


def aiff(channels, rate, bits, sound, kind=b"AIFF", compression=None):
    frame = max(1, (channels & 0xFFFF) * bits // 8)
    comm_body = struct.pack(">hIh", channels, len(sound) // frame, bits) + extended(rate)
    if compression is not None:
        comm_body += compression + b"\x00\x00"
    comm = b"COMM" + struct.pack(">I", len(comm_body)) + comm_body
    ssnd = b"SSND" + struct.pack(">III", 8 + len(sound), 0, 0) + sound
    body = kind + comm + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


ramp16 = b"".join(struct.pack("<h", (i * 300) % 20000 - 10000) for i in range(256))

write("wav_file", "mono16.wav", wav(fmt_chunk(1, 48000, 16), ramp16))
write("wav_file", "stereo24.wav", wav(fmt_chunk(2, 44100, 24), bytes(range(192)) * 2))
write("wav_file", "float32.wav", wav(fmt_chunk(2, 96000, 32, tag=3), struct.pack("<64f", *[0.01 * i for i in range(64)])))
write("wav_file", "extensible.wav", wav(extensible_fmt(4, 48000, 24), bytes(384)))
write("wav_file", "channel_field_8000.wav", wav(fmt_chunk(0x8000, 44100, 8, block_align=0), bytes(4096)))
write("wav_file", "channels_32767.wav", wav(fmt_chunk(32767, 44100, 8), bytes(4096)))
write("wav_file", "rate_1e9.wav", wav(fmt_chunk(1, 1000000000, 16), bytes(4096)))

write("rf64_file", "mono16.wav", rf64(fmt_chunk(1, 48000, 16), ramp16, 256))
write("rf64_file", "claims_more.wav", rf64(fmt_chunk(2, 48000, 16), ramp16, 1 << 40))
write("rf64_file", "channels_32767.wav", rf64(fmt_chunk(32767, 44100, 8), bytes(4096), 1))

ramp16be = b"".join(struct.pack(">h", (i * 300) % 20000 - 10000) for i in range(256))
write("aiff_file", "mono16.aiff", aiff(1, 44100, 16, ramp16be))
write("aiff_file", "stereo24.aiff", aiff(2, 48000, 24, bytes(range(192)) * 2))
write("aiff_file", "aifc_sowt.aiff", aiff(2, 48000, 16, ramp16, kind=b"AIFC", compression=b"sowt"))
write("aiff_file", "channels_32767.aiff", aiff(32767, 44100, 16, bytes(4096)))
write("aiff_file", "channels_minus_32768.aiff", aiff(-32768, 44100, 16, bytes(4096)))
write("aiff_file", "rate_1073741823.aiff", aiff(1, 1073741823, 16, bytes(4096)))
