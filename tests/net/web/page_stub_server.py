#!/usr/bin/env python3
"""A stand-in for the program's web server that serves the web documents and answers the page's
commands with fixed texts, so that the page can be drawn in a browser without the program.
Loopback only.  Usage: page_stub_server.py HTMLDOCS PORTFILE [SCENE]
SCENE: "measure" (default), "kal" (calibration wizard remote), "korr" (correction wizard),
"restart" (after twelve status requests the server goes away for three requests, comes back
with new values and refuses the old session cookie: the page must carry on by itself)."""
import http.server
import pathlib
import sys
import threading

docs = pathlib.Path(sys.argv[1])
port_file = pathlib.Path(sys.argv[2])
scene = sys.argv[3] if len(sys.argv) > 3 else "measure"

WERT = ["94.3; dB(A)", "97.1; dB(A)", "128.4; dB(C)", "96.8; dB(A)", "92.0; dB(A)",
        "01:12:40", "00:17:20", "<b>x</b>; dB"]
LABEL = ["LAeq 30 min", "LAeq projected", "LCpeak max", "LAeq 5 s", "LAF", "Elapsed", "Remaining",
         "Script <script>alert(1)</script>"]
COLOR = [1, 2, 4, 3, 5, 0, 0, 1]
HEADER = "Open Air <Festival> & \"Friends\" 2026"
STATE = {"measure": 2, "kal": 3, "korr": 5, "restart": 2}[scene]
EXTRA = {"measure": "", "kal": ";2;42;94;63;1", "korr": ";26;-62;-40;-25;12;", "restart": ""}[scene]

lock = threading.Lock()
run = {"generation": 1, "polls": 0, "drops": 0, "restarted": False}


def restart_step(cookie):
    """For the scene "restart": None to answer, "drop" to close without an answer, "refuse" for
    a request whose session the (restarted) server does not know."""
    with lock:
        if run["drops"] > 0:
            run["drops"] -= 1
            return "drop"
        if f"VEXLO={run['generation']}" not in cookie:
            return "refuse"
        return None


def count_poll():
    global HEADER
    with lock:
        run["polls"] += 1
        if run["polls"] == 12 and not run["restarted"]:
            run["restarted"] = True
            run["generation"] += 1
            run["drops"] = 3
            WERT[0] = "88.8; dB(A)"
            HEADER = "After restart"


def status():
    gen = 2 if run["restarted"] else 1
    nums = [gen] * 8 + [STATE] + COLOR + [1] * 8 + [12, 7 + gen]
    text = ";".join(str(n) for n in nums) + EXTRA
    return f"{len(text)};{text}"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, ctype, body, cookie=None):
        self.send_response(code)
        if cookie:
            self.send_header("Set-Cookie", cookie)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        name = self.path.split("?", 1)[0].lstrip("/") or "index.html"
        f = docs / name
        if "/" in name or not f.is_file():
            return self.reply(404, "text/html; charset=utf-8", b"<h2>not found</h2>")
        types = {".css": "text/css; charset=utf-8", ".js": "application/javascript; charset=utf-8",
                 ".ico": "image/x-icon", ".svg": "image/svg+xml; charset=utf-8"}
        cookie = None
        if scene == "restart" and name == "index.html":
            cookie = f"VEXLO={run['generation']}; Path=/; HttpOnly; SameSite=Strict"
        self.reply(200, types.get(f.suffix, "text/html; charset=utf-8"), f.read_bytes(), cookie)

    def do_POST(self):
        cmd = self.path.lstrip("/").upper()
        if cmd.startswith("JS/"):
            cmd = cmd[3:]
        if scene == "restart":
            step = restart_step(self.headers.get("Cookie", ""))
            if step == "drop":
                self.close_connection = True
                return
            if step == "refuse":
                page = b"<!DOCTYPE html><html><body><div>Only 10 clients at a time.</div></body></html>"
                return self.reply(403, "text/html; charset=utf-8", page)
        if cmd == "GETSTATUS":
            if scene == "restart":
                count_poll()
            text = status()
        elif cmd.startswith("GETWERT"):
            text = WERT[int(cmd[-1])]
        elif cmd.startswith("GETLABEL"):
            text = LABEL[int(cmd[-1])]
        elif cmd.startswith("GETHEADER"):
            text = HEADER
        else:
            text = "---"
        self.reply(200, "text/plain; charset=utf-8", text.encode("utf-8"))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
port_file.write_text(str(server.server_address[1]))
server.serve_forever()
