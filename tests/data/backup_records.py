#!/usr/bin/env python3
"""Reads a backup file of value or block records with the struct module and prints it as JSON:
{"size": bytes, "tail": bytes behind the last whole record, "records": [...]}.

Usage: backup_records.py <file> values|blocks
"""
import json
import struct
import sys

VALUE_FORMAT = "<iididdd"
VALUE_FIELDS = ["id", "valDif", "TimeStamp", "clipCount", "Peak", "LeqK", "leq"]
BLOCK_FORMAT = "<iididdddddddi101s3x"
BLOCK_FIELDS = ["id", "valDif", "dBCMax", "currentCount", "PeakHighTime", "leq", "leqK", "start",
                "ende", "next", "LeqHighTime", "LeqKHighTime", "clipCount", "remark"]


def main():
    path, kind = sys.argv[1], sys.argv[2]
    fmt, fields = (VALUE_FORMAT, VALUE_FIELDS) if kind == "values" else (BLOCK_FORMAT, BLOCK_FIELDS)
    size = struct.calcsize(fmt)
    with open(path, "rb") as f:
        data = f.read()
    records = []
    for off in range(0, len(data) - size + 1, size):
        rec = dict(zip(fields, struct.unpack_from(fmt, data, off)))
        if "remark" in rec:
            raw = rec["remark"]
            rec["remark"] = raw[1:1 + raw[0]].decode("cp1252")
        records.append(rec)
    print(json.dumps({"size": len(data), "tail": len(data) % size, "records": records}))


if __name__ == "__main__":
    main()
