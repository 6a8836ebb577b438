#!/usr/bin/env python3
"""Independent layouts of the calibration log and the correction-location file (struct).

Usage:
  callog_layout.py write-empty <file>   an empty log
  callog_layout.py write-one <file>     one calibration: 2026-05-01 12:00, 94.0 dB, kind 1,
                                        volume 65551, calibrator "Cal 1", no remark, device "vx_pipe"
  callog_layout.py write-old <file>     the older layout: two entries, remark stored first
  callog_layout.py write-loc <file>     one location "Stage left" (without the save time)
  callog_layout.py read-log <file>      prints each entry of a current-layout log as one line:
                                        zeit|refval|mode|refvol|calibrator|remark|device
  callog_layout.py read-loc <file>      prints the head and each location as lines
"""
import struct
import sys

ZEIT = 46143.5  # 2026-05-01 12:00


def text(s):
    b = s.encode("utf-16-le")
    return struct.pack("<i", len(b)) + b


def entry(zeit, val, mode, vol, cal, rem, dev):
    return struct.pack("<ddid", zeit, val, mode, vol) + text(cal) + text(rem) + text(dev)


def old_entry(zeit, val, mode, cal, rem):
    c = cal.encode("utf-16-le")
    r = rem.encode("utf-16-le")
    return struct.pack("<ddiii", zeit, val, mode, len(c), len(r)) + r + c


def loc_file():
    head = struct.pack("<idiiiiiidd", 0, 0.0, 1, 15, 65551, -60, 65551, 1, 94.0, 0.0)
    body = struct.pack("<ddddddd", 1.5, 2.5, 3.5, ZEIT, 0.25, 0.5, 0.75) + text("Stage left")
    return head + body


def read_string(b, pos):
    (n,) = struct.unpack_from("<i", b, pos)
    pos += 4
    s = b[pos:pos + n].decode("utf-16-le")
    return s, pos + n


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "write-empty":
        data = struct.pack("<ii", 1, 0)
    elif mode == "write-one":
        data = struct.pack("<ii", 1, 1) + entry(ZEIT, 94.0, 1, 65551.0, "Cal 1", "", "vx_pipe")
    elif mode == "write-old":
        data = old_entry(ZEIT, 94.0, 1, "Cal A", "first remark") + old_entry(ZEIT + 1, 0.2, 16, "Cal B", "")
    elif mode == "write-loc":
        data = loc_file()
    elif mode == "read-log":
        b = open(path, "rb").read()
        marker, n = struct.unpack_from("<ii", b, 0)
        assert marker == 1, marker
        pos = 8
        for _ in range(n):
            zeit, val, m, vol = struct.unpack_from("<ddid", b, pos)
            pos += 28
            cal, pos = read_string(b, pos)
            rem, pos = read_string(b, pos)
            dev, pos = read_string(b, pos)
            print(f"{zeit!r}|{val!r}|{m}|{vol!r}|{cal}|{rem}|{dev}")
        assert pos == len(b), (pos, len(b))
        return
    elif mode == "read-loc":
        b = open(path, "rb").read()
        head = struct.unpack_from("<idiiiiiidd", b, 0)
        print("head|" + "|".join(repr(v) for v in head[:1] + head[2:]))
        pos = 52
        for _ in range(head[0] + 1):
            vals = struct.unpack_from("<ddddddd", b, pos)
            pos += 56
            t, pos = read_string(b, pos)
            print("loc|" + "|".join(repr(v) for v in vals) + "|" + t)
        assert pos == len(b), (pos, len(b))
        return
    else:
        sys.exit("unknown mode " + mode)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
