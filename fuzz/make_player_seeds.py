#!/usr/bin/env python3
"""Writes the seed corpora of playlist_file_fuzzer, automation_file_fuzzer and track_metadata_fuzzer."""
import os
import struct
import zlib

corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(folder, name, data):
    path = os.path.join(corpus, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


# Playlists: the writer's own form, and one with what the reader must tolerate.
write("playlist_file", "two_items.ORVNPlaylist", (
    '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Playlist>\r\n'
    '  <PlaylistItem start="00:00:10:50" audioFile="a.wav" gain="+0.00 dB" directOut="0">\r\n'
    '    <Transform sx="1.0" sy="1.0" sz="1.0" rx="0.0" ry="0.0" rz="0.0" tx="0.0"\r\n'
    '               ty="0.0" tz="0.0"/>\r\n  </PlaylistItem>\r\n'
    '  <PlaylistItem start="00:01:00:00" audioFile="../music/b.wav" gain="-6.02 dB"\r\n'
    '                directOut="1">\r\n'
    '    <Transform sx="2.0" sy="1.0" sz="1.0" rx="0.0" ry="0.0" rz="-90.0" tx="0.25"\r\n'
    '               ty="0.0" tz="0.0"/>\r\n  </PlaylistItem>\r\n</Playlist>\r\n').encode())
write("playlist_file", "odd_values.ORVNPlaylist", (
    '<Playlist><Foo/><PlaylistItem start="9:1:2:3:150" gain="-INF dB">'
    '<Transform sx="nan" ry="inf"/><Bar/></PlaylistItem><PlaylistItem gain="+40 dB"/></Playlist>').encode())
# Exponents that overflow an int, which the framework's number reader must never see.
write("playlist_file", "long_exponents.ORVNPlaylist", (
    '<Playlist><PlaylistItem gain="1e2222222222 dB"><Transform sx="0e2222222222" ty="1e-4294967297"/>'
    '</PlaylistItem></Playlist>').encode())


# Automation: the compact protocol by hand.
def varint(v):
    out = b""
    while True:
        byte = v & 0x7F
        v >>= 7
        if v:
            out += bytes([byte | 0x80])
        else:
            return out + bytes([byte])


def zigzag(v): return varint((v << 1) ^ (v >> 31))
def double(v): return struct.pack("<d", v)


def source_diff(index, full=False):
    body = b"\x18" + varint(len(b"Source")) + b"Source"           # 1 name
    body += b"\x1c" + b"\x14" + zigzag(100 * index) + b"\x14" + zigzag(-200) + b"\x14" + zigzag(3) + b"\x00"  # 2 position
    body += b"\x14" + zigzag(index)                               # 3 channel
    body += b"\x15" + zigzag(0x336699)                            # 4 colour
    body += b"\x14" + zigzag(1000) + b"\x14" + zigzag(0) + b"\x14" + zigzag(0) + b"\x14" + zigzag(0)  # 5..8
    body += b"\x14" + zigzag(index)                               # 9 source_index
    body += b"\x14" + zigzag(-1)                                  # 10 direct_output_channel
    if full:
        body += b"\x1c" + b"\x17" + double(2.5) + b"\x17" + double(0.0) + b"\x17" + double(-1.0) + b"\x00"  # 11
    return body + b"\x00"


def frame(entries):
    body = b"\x2b" + varint(len(entries)) + b"\x79"
    for time, diffs in entries:
        body += double(time) + bytes([(len(diffs) << 4) | 0x0C]) + b"".join(diffs)
    return body + b"\x00"


def automation(frames):
    body = b"\x1b" + varint(len(frames)) + b"\x7c"
    for time, entries in frames:
        body += double(time) + frame(entries)
    return body + b"\x00"


take = automation([
    (0.0, [(0.0, [source_diff(0), source_diff(1)]), (0.04, [b"\x94" + zigzag(1) + b"\x00"])]),
    (10.0, [(10.0, [source_diff(0), source_diff(1, full=True)])]),
])
write("automation_file", "two_sources.ORVNAutomation", zlib.compress(take, 9))
write("automation_file", "empty_automation.ORVNAutomation", zlib.compress(b"\x00", 9))


# Track metadata: WAV files with an INFO list, with bext and cue points, and a side file.
def chunk(ident, data):
    return ident + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def info_entry(ident, text):
    value = text.encode() + b"\x00"
    if len(value) % 2:
        value += b"\x00"
    return ident + struct.pack("<I", len(value)) + value


def wav(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


fmt = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 2, 48000, 192000, 4, 16))
data = chunk(b"data", bytes(400))
info = chunk(b"LIST", b"INFO" + info_entry(b"INAM", "Night Drive") + info_entry(b"IART", "Zo\u00eb")
             + info_entry(b"ICMT", "first line\nsecond line"))
bext = chunk(b"bext", b"A description".ljust(256, b"\x00") + bytes(346))
cue = chunk(b"cue ", struct.pack("<I", 1) + struct.pack("<II", 7, 0) + b"data" + struct.pack("<III", 0, 0, 12))
write("track_metadata", "info.wav", wav(fmt, data, info))
write("track_metadata", "bext_cue.wav", wav(fmt, bext, data, cue))
write("track_metadata", "side.info", (
    '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<MetaData>\r\n'
    '  <Property name="INAM" value="Night Drive" displayName="Title"/>\r\n'
    '  <Property name="ICMT" value="a&#13;&#10;b" displayName="Comment"/>\r\n</MetaData>\r\n').encode())
