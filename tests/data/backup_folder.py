#!/usr/bin/env python3
"""Writes a folder of crash-recovery backup files from a JSON description, byte by byte with the
struct module, so that the tests read files that the program's own writers did not make.

Usage: backup_folder.py <folder> <description.json>

Description:
  {"header": {field: value, ...},            fields of the fixed header by name, others 0
   "strings": {name: text, ...},             the 29 header strings by name, others empty
   "files": {file name: {"kind": "header" | "strings" | "values" | "blocks" | "raw",
                         "records": [...],   value or block records as objects
                         "bytes": n,         "raw": n zero bytes; "header": cut to n bytes
                         "tail": n,          n bytes 0xAB behind the records (a torn write)
                         "mtime": seconds since the epoch (optional)}}}
"""
import json
import os
import struct
import sys

# The fixed header, 368 bytes: (name, struct code) in file order.
HEADER_FIELDS = [
    ("Version", "i"), ("DataSize", "q"), ("start", "d"), ("GEWICHTUNG", "i"), ("LIMITLEQ", "i"),
    ("LIMITPEAK", "i"), ("STOP", "d"), ("KALTIME", "d"), ("kalVal", "d"), ("kalRefSpl", "d"),
    ("offValNach", "d"), ("offVRefSpl", "d"), ("offValVor", "d"), ("offNRefSpl", "d"),
    ("KALART", "i"), ("korrTimeA", "d"), ("korrTimeC", "d"), ("korrTimeZ", "d"),
    ("offTimeVor", "d"), ("offTimeNach", "d"), ("korrEMess", "d"), ("korrA", "d"),
    ("korrC", "d"), ("KORRF", "d"), ("KORRTYP", "i"), ("MAXVAL", "d"), ("WARNPEAK", "i"),
    ("WARNLEQ", "i"), ("INTERVAL", "i"), ("MODUSID", "i"), ("PRECISION", "i"),
    ("LEQMaxVal", "d"), ("LEQMaxTime", "d"), ("PEAKMaxVal", "d"), ("PEAKMaxTime", "d"),
    ("LEQKMaxVal", "d"), ("LEQKMaxTime", "d"), ("GRANGE", "i"), ("GTOP", "i"),
    ("DAUERLEQ", "i"), ("DAUERLEQKURZ", "i"), ("PEAKWERTE", "i"), ("NumBlock", "i"),
    ("NumWerte", "i"), ("COPYSTATE", "i"), ("VXVERSION", "q"), ("CalTimeVMic", "d"),
    ("CalValVMic", "d"), ("LEQ120", "d"), ("NachKomma", "i"), ("MessDauerFree", "i"),
    ("LEQFull", "d"), ("LimitLeqK", "d"), ("ProtokollStatus", "i"), ("NumSMS", "i"),
    ("KalGain", "i"), ("statusInfo", "i"), ("minSPLKorr", "i"), ("options", "I"),
    ("leqKWarn", "I"),
]
HEADER_FORMAT = "<" + "".join(code for _, code in HEADER_FIELDS)
assert struct.calcsize(HEADER_FORMAT) == 368

# The header strings in the order of a measurement file (KALOFF last).
STRINGS_FILE_ORDER = [
    "Soundkarte", "Ort", "Plz", "LocationText", "Adresse", "Veranstaltung", "Veranstalter",
    "Verantwortlicher", "ZEITRAUM", "Verordnung", "KALTEXT", "textKorrIA", "textKorrIC",
    "textKorrIF", "KORRE", "KORRCALC", "LimitText", "PAFIRMA", "UNTERSCHREIB", "PAKONTAKT",
    "HINWEIS", "PA", "KORMAXPos", "KORMESSPos", "myOwnName", "COPYKALFROM", "COPYKORFROM",
    "COPYDATAFROM", "KALOFF",
]

VALUE_FORMAT = "<iididdd"  # id, valDif, TimeStamp, clipCount, Peak, LeqK, leq
assert struct.calcsize(VALUE_FORMAT) == 44

# id, valDif, dBCMax, currentCount, PeakHighTime, leq, leqK, start, ende, next, LeqHighTime,
# LeqKHighTime, clipCount, remark (length byte + 100 characters), 3 bytes padding
BLOCK_FORMAT = "<iididdddddddi101s3x"
assert struct.calcsize(BLOCK_FORMAT) == 192


def header_bytes(values):
    unknown = set(values) - {name for name, _ in HEADER_FIELDS}
    if unknown:
        raise SystemExit("unknown header fields: %s" % sorted(unknown))
    return struct.pack(HEADER_FORMAT, *[values.get(name, 0) for name, _ in HEADER_FIELDS])


def stream_string(text):
    data = text.encode("utf-16-le")
    return struct.pack("<i", len(data)) + data


def strings_bytes(values):
    return b"".join(stream_string(values.get(name, "")) for name in STRINGS_FILE_ORDER)


def value_bytes(r):
    return struct.pack(VALUE_FORMAT, r["id"], r.get("valDif", 0), r["TimeStamp"],
                       r.get("clipCount", 0), r["Peak"], r["LeqK"], r["leq"])


def block_bytes(b):
    remark = b.get("remark", "").encode("cp1252")
    raw = bytes([len(remark)]) + remark.ljust(100, b"\0")
    return struct.pack(BLOCK_FORMAT, b["id"], b.get("valDif", 0), b.get("dBCMax", 0.0),
                       b.get("currentCount", 0), b.get("PeakHighTime", 0.0), b.get("leq", 0.0),
                       b.get("leqK", 0.0), b.get("start", 0.0), b.get("ende", 0.0),
                       b.get("next", 0.0), b.get("LeqHighTime", 0.0), b.get("LeqKHighTime", 0.0),
                       b.get("clipCount", 0), raw)


def main():
    folder, description = sys.argv[1], sys.argv[2]
    with open(description, encoding="utf-8") as f:
        layout = json.load(f)
    os.makedirs(folder, exist_ok=True)
    for name, entry in layout.get("files", {}).items():
        kind = entry["kind"]
        if kind == "header":
            data = header_bytes(layout.get("header", {})) + bytes(600 - 368)
            if "bytes" in entry:
                data = data[: entry["bytes"]]
        elif kind == "strings":
            data = strings_bytes(layout.get("strings", {}))
        elif kind == "values":
            data = b"".join(value_bytes(r) for r in entry.get("records", []))
        elif kind == "blocks":
            data = b"".join(block_bytes(b) for b in entry.get("records", []))
        elif kind == "raw":
            data = bytes(entry.get("bytes", 0))
        else:
            raise SystemExit("unknown kind " + kind)
        data += b"\xab" * entry.get("tail", 0)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        if "mtime" in entry:
            os.utime(path, (entry["mtime"], entry["mtime"]))


if __name__ == "__main__":
    main()
