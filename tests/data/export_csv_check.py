#!/usr/bin/env python3
"""Parses an exported table with Python's csv module and prints it as JSON, after checking what a
spreadsheet relies on: Windows-1252 text, every line ended by CR LF, no line ending with the
separator, the same number of fields in every row. Numbers are returned with the decimal
character replaced by a point and converted to float where the column holds numbers.

Usage: export_csv_check.py <file> <separator> <decimal character> <first numeric column>
Prints {"rows": [[...], ...]} or exits with a message on stderr and status 1.
"""
import csv
import io
import json
import sys


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def main():
    path, sep, dec, first_numeric = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("cp1252")
    if not text.endswith("\r\n"):
        fail("the last line is not ended by CR LF")
    lines = text[:-2].split("\r\n")
    for number, line in enumerate(lines, 1):
        if "\n" in line or "\r" in line:
            fail("line %d holds a lone line break" % number)
        if line.endswith(sep):
            fail("line %d ends with the separator: %r" % (number, line))
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=sep, quotechar='"',
                           strict=True))
    widths = {len(r) for r in rows}
    if len(widths) != 1:
        fail("rows of different widths: %s" % sorted(widths))
    out = []
    for index, row in enumerate(rows):
        converted = list(row[:first_numeric])
        for cell in row[first_numeric:]:
            try:
                converted.append(float(cell.replace(dec, ".")))
            except ValueError:
                converted.append(cell)  # the header line
        out.append(converted)
    print(json.dumps({"rows": out}, ensure_ascii=False))


if __name__ == "__main__":
    main()
