#!/usr/bin/env python3
"""Turns the text catalogue (resources/texts/catalogue.tsv) into a C++ source file.

Data file format (UTF-8):
  - lines starting with '#' and empty lines are ignored;
  - every other line is: id <TAB> German text <TAB> English text
  - in a text, the two characters backslash 'r' backslash 'n' stand for CR LF; every other
    character is taken literally (a text holds no tab and no real line break).

The output holds all texts in one UTF-16 block (German 0..N-1, then English 0..N-1), each followed
by a NUL so that every text is also a terminated string, and a table of N*2+1 start offsets, so a
lookup is one index operation: text k spans kBlob[kOffsets[k] .. kOffsets[k+1] - 1).

Usage: catalogue_to_cpp.py <catalogue.tsv> <output.cpp>
"""
import os
import sys

TEXT_COUNT = 1217


def parse(path):
    german = [None] * TEXT_COUNT
    english = [None] * TEXT_COUNT
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                sys.exit(f"{path}:{lineno}: expected 3 tab-separated fields, found {len(parts)}")
            try:
                tid = int(parts[0])
            except ValueError:
                sys.exit(f"{path}:{lineno}: bad id {parts[0]!r}")
            if not 0 <= tid < TEXT_COUNT:
                sys.exit(f"{path}:{lineno}: id {tid} outside 0..{TEXT_COUNT - 1}")
            if german[tid] is not None:
                sys.exit(f"{path}:{lineno}: id {tid} given twice")
            german[tid] = parts[1].replace("\\r\\n", "\r\n")
            english[tid] = parts[2].replace("\\r\\n", "\r\n")
    return [t if t is not None else "" for t in german], [t if t is not None else "" for t in english]


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def cpp_literal(text):
    out = []
    for ch in text:
        cp = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif 0x20 <= cp < 0x7F:
            out.append(ch)
        elif cp < 0xA0:
            out.append("\\%03o" % cp)
        elif cp <= 0xFFFF:
            out.append("\\u%04X" % cp)
        else:
            out.append("\\U%08X" % cp)
    return 'u"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    german, english = parse(sys.argv[1])
    texts = german + english
    offsets = [0]
    for t in texts:
        offsets.append(offsets[-1] + utf16_units(t) + 1)
    lines = [
        "// Generated from resources/texts/catalogue.tsv by scripts/catalogue_to_cpp.py. Do not edit.",
        "#include <cstdint>",
        "",
        '#include "common/uMainStrings.h"',
        "",
        f"static_assert(vx::kUiTextCount == {TEXT_COUNT}, \"the data file and the catalogue disagree on the id range\");",
        "",
        "namespace vx::catalogue_data {",
        "",
        "extern const char16_t kBlob[] =",
    ]
    for i, t in enumerate(texts):
        lines.append(f"    /* {i % TEXT_COUNT}{'de' if i < TEXT_COUNT else 'en'} */ {cpp_literal(t)[:-1]}\\0\"")
    lines[-1] += ";"
    lines.append("")
    lines.append(f"extern const std::uint32_t kOffsets[{len(offsets)}] = {{")
    for i in range(0, len(offsets), 12):
        lines.append("    " + ", ".join(str(o) for o in offsets[i:i + 12]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace vx::catalogue_data")
    lines.append("")
    data = "\n".join(lines)
    try:
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(data)


if __name__ == "__main__":
    main()
