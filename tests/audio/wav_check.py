#!/usr/bin/env python3
"""Reads a WAV clip with the standard library alone and prints what it found as JSON.

The samples come from the wave module, the chunks and INFO items from the chunk module (which
follows RIFF's rule that a chunk of odd size is followed by a pad byte). When a file of expected
values (float64, little-endian, full scale 1.0) is given, the largest difference between each
16-bit sample and value * 32767 is reported in quantisation steps (values beyond full scale are
compared with the saturated value)."""
import json
import os
import struct
import sys
import warnings
import wave

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import chunk


def main():
    path = sys.argv[1]
    expected = sys.argv[2] if len(sys.argv) > 2 else None
    out = {}
    with wave.open(path, "rb") as w:
        out["channels"] = w.getnchannels()
        out["sampwidth"] = w.getsampwidth()
        out["rate"] = w.getframerate()
        out["comptype"] = w.getcomptype()
        n = w.getnframes()
        out["frames"] = n
        frames = w.readframes(n)
    samples = struct.unpack("<%dh" % n, frames)
    out["first"] = list(samples[:4])
    size = os.path.getsize(path)
    out["file_size"] = size
    items = {}
    order = []
    with open(path, "rb") as f:
        riff = chunk.Chunk(f, bigendian=False)
        out["riff_id"] = riff.getname().decode("ascii")
        out["riff_size"] = riff.getsize()
        out["wave_id"] = riff.read(4).decode("ascii")
        while True:
            try:
                c = chunk.Chunk(riff, bigendian=False)
            except EOFError:
                break
            name = c.getname().decode("ascii")
            order.append(name)
            if name == "LIST":
                out["list_size"] = c.getsize()
                kind = c.read(4).decode("ascii")
                out["list_kind"] = kind
                while True:
                    try:
                        item = chunk.Chunk(c, bigendian=False)
                    except EOFError:
                        break
                    data = item.read()
                    items[item.getname().decode("ascii")] = {
                        "size": item.getsize(),
                        "text": data.rstrip(b"\0").decode("cp1252"),
                        "terminated": data.endswith(b"\0"),
                    }
                    item.skip()
            c.skip()
    out["chunks"] = order
    out["info"] = items
    if expected:
        with open(expected, "rb") as f:
            raw = f.read()
        values = struct.unpack("<%dd" % (len(raw) // 8), raw)
        out["expected"] = len(values)
        worst = 0.0
        for s, v in zip(samples, values):
            target = max(-32768.0, min(32767.0, v * 32767.0))
            worst = max(worst, abs(s - target))
        out["max_step_diff"] = worst
    print(json.dumps(out))


if __name__ == "__main__":
    main()
