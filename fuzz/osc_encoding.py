"""OSC 1.0 encoding for the seed scripts of the OSC fuzzers: messages with int32, float32,
string, blob and RGBA arguments, bundles, and the writing of a seed corpus."""
import os
import struct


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


def write_corpus(name, seeds):
    """Writes each seed to fuzz/corpus/<name>/<seed name>."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", name)
    os.makedirs(here, exist_ok=True)
    for seed, data in seeds.items():
        with open(os.path.join(here, seed), "wb") as out:
            out.write(data)
