#!/usr/bin/env python3
"""Checks the DOM the browser built from the page against the texts the stand-in server (or the
program) gave.  Usage: check_page_dom.py DOM.html SCENE   (SCENE: measure, kal, korr)
With SCENE "expect=FILE" the field texts are compared with FILE: eight lines "value;unit"; with
SCENE "print" the page's eight field texts are printed as such lines."""
import html.parser
import sys

dom_file, scene = sys.argv[1], sys.argv[2]


class Texts(html.parser.HTMLParser):
    """Collects the text of every element with an id, and the ids of elements inside field 7's
    value (markup from the server must not become elements)."""

    def __init__(self):
        super().__init__()
        self.stack = []
        self.text = {}
        self.hidden = set()
        self.tags_in_wert7 = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if any(s[0] == "wert7" for s in self.stack):
            self.tags_in_wert7.append(tag)
        if tag in ("meta", "link", "img", "br", "input"):
            return
        self.stack.append((a.get("id"), tag))
        if a.get("id") is not None and "hidden" in a:
            self.hidden.add(a["id"])

    def handle_endtag(self, tag):
        while self.stack:
            if self.stack.pop()[1] == tag:
                break

    def handle_data(self, data):
        for ident, _ in self.stack:
            if ident:
                self.text[ident] = self.text.get(ident, "") + data


p = Texts()
p.feed(open(dom_file, encoding="utf-8").read())
t = p.text
failures = []


def expect(ident, want):
    got = t.get(ident, "").strip()
    if got != want:
        failures.append(f"{ident}: {got!r} != {want!r}")


if scene == "print":
    for i in range(8):
        print(t.get(f"wert{i}", "").strip() + ";" + t.get(f"unit{i}", "").strip())
    sys.exit(0)
elif scene.startswith("expect="):
    lines = open(scene[7:], encoding="utf-8").read().split("\n")[:8]
    for i, line in enumerate(lines):
        value, _, unit = line.partition(";")
        expect(f"wert{i}", value.strip())
        expect(f"unit{i}", unit.strip())
elif scene == "restart":
    # The page carried on by itself: the value and the event name after the restart are there.
    expect("wert0", "88.8")
    expect("eventName", "After restart")
    expect("connection", "Connected")
else:
    values = ["94.3", "97.1", "128.4", "96.8", "92.0", "01:12:40", "00:17:20", "<b>x</b>"]
    units = ["dB(A)", "dB(A)", "dB(C)", "dB(A)", "dB(A)", "", "", "dB"]
    for i in range(8):
        expect(f"wert{i}", values[i])
        expect(f"unit{i}", units[i])
    expect("label7", "Script <script>alert(1)</script>")
    expect("eventName", 'Open Air <Festival> & "Friends" 2026')
    expect("connection", "Connected")
    expect("blocks", "12")
    if p.tags_in_wert7:
        failures.append(f"server text became elements: {p.tags_in_wert7}")
    if scene == "kal":
        expect("kalState", "Measuring")
        if "kalPanel" in p.hidden:
            failures.append("calibration panel hidden")
    if scene == "korr":
        expect("korState", "Step 26")
        if "korPanel" in p.hidden:
            failures.append("correction panel hidden")
        if "-6.2 dB" not in t.get("korValues", ""):
            failures.append("live difference -6.2 dB not shown: " + t.get("korValues", ""))
    if scene == "measure" and not {"kalPanel", "korPanel"} <= p.hidden:
        failures.append("a wizard panel is shown while measuring")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{dom_file}: as expected")
