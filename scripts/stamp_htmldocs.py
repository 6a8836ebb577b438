#!/usr/bin/env python3
"""Writes the version query of every document that index.html references: "name?v=" followed by
the first ten hexadecimal digits of the document's MD5. A changed script, style sheet or logo
thus gets a new address, and a browser never keeps an old copy behind its one-year cache.
Run after changing any web document (the tests check that index.html is current)."""
import hashlib
import pathlib
import re
import sys

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "resources/htmlDocs")
index = folder / "index.html"
text = index.read_text(encoding="utf-8")


def stamp(m):
    name = m.group(1)
    digest = hashlib.md5((folder / name).read_bytes()).hexdigest()[:10]
    return f'"{name}?v={digest}"'


new = re.sub(r'"([A-Za-z0-9_.]+)\?v=[0-9a-f]*"', stamp, text)
if new != text:
    index.write_text(new, encoding="utf-8")
    print("index.html stamped")
